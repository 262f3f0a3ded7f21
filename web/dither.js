// The page's dither strength: a control of its own, and the words it adds to
// the command lines the page prints. The strength is the share of each
// pixel's colour error, in sixteenths, that the conversion passes on to the
// pixels after it: 16 (the programs' default) passes it all, 0 none.

export const kFullDither = 16;

const kExplanation =
    'How much of each pixel\'s colour error is passed on to the pixels next to it, in sixteenths. ' +
    '16 gives the most depth of colour and the finest shading; lower strengths give less speckle and noise, ' +
    'but flatter colour and bands where the shades meet; 0 gives each pixel the nearest colour it can have.';

// Builds the control in `place`, a slider with its number as the page's other
// sliders have, and calls `changed` whenever the strength changes.
export function makeDitherControl(place, changed) {
    const make = (tag, properties) => Object.assign(document.createElement(tag), properties);
    const slider = make('div', { className: 'slider' });
    const label = make('label', { htmlFor: 'dither', textContent: 'Dither strength' });
    const range = make('input', { id: 'dither', type: 'range', min: '0', max: String(kFullDither), step: '1',
        value: String(kFullDither) });
    const number = make('input', { id: 'dither-number', type: 'number', min: '0', max: String(kFullDither), step: '1',
        value: String(kFullDither), inputMode: 'numeric' });
    number.setAttribute('aria-label', 'Dither strength, typed');
    const explained = make('p', { id: 'dither-explained', className: 'hint wide', textContent: kExplanation });
    range.setAttribute('aria-describedby', explained.id);
    slider.append(label, range, number);
    place.replaceChildren(slider, explained);
    range.addEventListener('input', () => {
        number.value = range.value;
        changed();
    });
    // A typed strength counts once it is a whole number in range; anything
    // else goes back to the slider's.
    number.addEventListener('change', () => {
        const typed = Number(number.value);
        if (!Number.isInteger(typed) || typed < 0 || typed > kFullDither || number.value.trim() === '') {
            number.value = range.value;
            return;
        }
        if (String(typed) === range.value) return;
        range.value = String(typed);
        number.value = range.value;
        changed();
    });
}

// The strength the control is set to.
export function ditherStrength() {
    const range = document.getElementById('dither');
    return range ? Number(range.value) : kFullDither;
}

// vicline's and vicline-photo's words for it, none at full strength.
export function ditherWords() {
    const strength = ditherStrength();
    return strength === kFullDither ? [] : ['--dither', String(strength)];
}
