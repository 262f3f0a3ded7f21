// The page's dither strength: a control of its own, and the words it adds to
// the command lines the page prints. The strength is the share of each
// pixel's colour error, in sixteenths, that the conversion passes on to the
// pixels after it: 16 (the programs' default) passes it all, 0 none.

export const kFullDither = 16;

const kExplanation =
    'How much of each pixel\'s colour error is passed on to the pixels next to it, in sixteenths. ' +
    '16 gives the most depth of colour and the finest shading; lower strengths give less speckle and noise, ' +
    'but flatter colour and bands where the shades meet; 0 gives each pixel the nearest colour it can have.';

// Builds the control in `place` and calls `changed` whenever it moves.
export function makeDitherControl(place, changed) {
    const label = document.createElement('label');
    label.append('Dither strength ');
    const input = Object.assign(document.createElement('input'),
        { id: 'dither', type: 'range', min: '0', max: String(kFullDither), step: '1', value: String(kFullDither) });
    input.setAttribute('aria-describedby', 'dither-explained');
    const shown = Object.assign(document.createElement('output'), { id: 'dither-value', value: String(kFullDither) });
    shown.htmlFor = 'dither';
    label.append(input, ' ', shown);
    const explained = Object.assign(document.createElement('p'), { id: 'dither-explained', textContent: kExplanation });
    explained.className = 'explained';
    place.replaceChildren(label, explained);
    input.addEventListener('input', () => {
        shown.value = input.value;
        changed();
    });
}

// The strength the control is set to.
export function ditherStrength() {
    const input = document.getElementById('dither');
    return input ? Number(input.value) : kFullDither;
}

// vicline's and vicline-photo's words for it, none at full strength.
export function ditherWords() {
    const strength = ditherStrength();
    return strength === kFullDither ? [] : ['--dither', String(strength)];
}
