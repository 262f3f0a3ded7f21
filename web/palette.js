// The page's choice of palette: the library's built-in sets, each a row of
// its sixteen swatches, and a palette file of the user's (.vpl or .gpl, read
// by the library in the converter's worker, as vicline reads one). Built into
// `root` from the sets the module gave; tells `busy` when a file is being
// read and `changed` once a new palette is in force. A file the library
// refuses leaves the palette as it was and is told to `refused` with the
// programs' reason.
const kHex = (colours, i) => `#${[0, 1, 2].map((c) => colours[3 * i + c].toString(16).padStart(2, '0')).join('')}`;

export function paletteChoice(root, sets, { readFile, busy, changed, refused }) {
    const chosen = { name: sets[0].name, file: null, colours: sets[0].colours };
    const intro = document.createElement('p');
    intro.textContent = 'The same picture data look different on each emulator and machine: pick the one your ' +
        'emulator or machine shows, or give its palette file. The data files carry no palette, so vicline-view ' +
        'and vicline-decode need the same --palette.';
    const list = document.createElement('div');
    list.className = 'palettes';
    list.setAttribute('role', 'radiogroup');
    list.setAttribute('aria-label', 'Palette');
    const row = (name, colours, file) => {
        const label = document.createElement('label');
        label.className = 'palette-row';
        const radio = document.createElement('input');
        radio.type = 'radio';
        radio.name = 'palette';
        radio.value = name;
        radio.checked = name === chosen.name;
        radio.addEventListener('change', () => take(name, colours, file));
        const title = document.createElement('span');
        title.className = 'palette-name';
        title.textContent = file ? `${name} (your file)` : name;
        const swatches = document.createElement('span');
        swatches.className = 'swatches';
        for (let i = 0; i < colours.length / 3; ++i) {
            const swatch = document.createElement('span');
            swatch.style.background = kHex(colours, i);
            swatch.title = `${i}: ${kHex(colours, i)}`;
            swatches.append(swatch);
        }
        label.append(radio, title, swatches);
        return label;
    };
    const take = (name, colours, file) => {
        Object.assign(chosen, { name, file, colours });
        changed();
    };
    for (const set of sets) list.append(row(set.name, set.colours, false));
    const own = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'palette-file';
    input.accept = '.vpl,.gpl,text/plain';
    own.append('Your palette file (.vpl or .gpl) ', input);
    input.addEventListener('change', async () => {
        const picked = input.files[0];
        if (!picked) return;
        busy();
        const answer = await readFile(picked.name, new Uint8Array(await picked.arrayBuffer()));
        input.value = '';
        if (!answer.colours) {
            refused(answer.message);
            return;
        }
        list.querySelector('.palette-row.own')?.remove();
        const added = row(picked.name, answer.colours, true);
        added.classList.add('own');
        list.append(added);
        added.querySelector('input').checked = true;
        take(picked.name, answer.colours, true);
    });
    root.replaceChildren(intro, list, own);
    return {
        // The 16 colours in force, 48 bytes.
        colours: () => chosen.colours,
        // --palette's word: the set's name or the file's, none for the default.
        word: () => (chosen.file || chosen.name !== sets[0].name ? chosen.name : null),
    };
}
