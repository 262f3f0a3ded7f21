// The downloads, named as vicline-photo names what it writes for the same
// photo, and the command lines that write exactly those files.
import { zipSync } from './fflate.js';
import { viewPng } from './png.js';

// The dates a ZIP archive can hold (from 1980 to 2099), a day inside them.
const kZipEarliest = Date.UTC(1980, 0, 2), kZipLatest = Date.UTC(2099, 11, 30);

// NAME for a photo file name: without its last extension, as vicline-photo
// takes it (a name that is all extension, ".jpg", keeps it; none gives "photo").
export function photoStem(fileName) {
    const base = String(fileName || '').split('/').pop();
    const dot = base.lastIndexOf('.');
    return (dot > 0 ? base.slice(0, dot) : base) || 'photo';
}

// vicline-photo's outputs for NAME, in the order it lists them.
export function outputNames(stem) {
    return {
        input: `${stem}.ppm`, preview: `${stem}.preview.ppm`, bitmap: `${stem}.bitmap.bin`, cells: `${stem}.cells.bin`,
        aux: `${stem}.auxreg.bin`, screen: `${stem}.screen.bin`, png: `${stem}.png`,
    };
}

export function shellWord(word) {
    return /^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
}

function ppm(width, lines, rgb) {
    const header = new TextEncoder().encode(`P6\n${width} ${lines}\n255\n`);
    const file = new Uint8Array(header.length + rgb.length);
    file.set(header);
    file.set(rgb, header.length);
    return file;
}

// The lines that make the same files: vicline-photo in one step, and the
// three programs step by step. `prepWords` are vicline-prep's options (the
// defaults left out); `view` the view's pixel aspect and swatches; `palette`
// the --palette words that vicline and vicline-view take too (none for the
// default palette); `convertWords` the options of vicline (and so of
// vicline-photo) alone, the dither strength.
export function commandLines(photoName, prepWords, view, palette = [], convertWords = []) {
    const stem = photoStem(photoName), names = outputNames(stem);
    const photo = shellWord(photoName), w = (name) => shellWord(name);
    const aspect = view.aspectWidth !== 2 || view.aspectHeight !== 1 ? ['--pixel-aspect', `${view.aspectWidth}:${view.aspectHeight}`] : [];
    const swatches = view.swatches ? [] : ['--no-swatches'];
    const join = (...words) => words.flat().filter(Boolean).join(' ');
    // --pixel-aspect is among prepWords already where it is not the default.
    return `${join('vicline-photo', convertWords, swatches, prepWords, photo)}\n\n# or step by step:\n` +
        `${join('vicline-prep', prepWords, photo, w(stem))}\n` +
        `${join('vicline', convertWords, palette, w(stem), w(`${stem}.preview`), w(names.bitmap), w(names.cells), w(names.aux), w(names.screen))}\n` +
        `${join('vicline-view', aspect, swatches, palette, w(names.bitmap), w(names.cells), w(names.aux), w(names.screen), w(stem))}\n`;
}

// Every download by its name, and the archive of them all as NAME.zip, its
// files dated as the photo (`modified`, in ms), so that the same photo and
// settings always give the same archive.
export function makeFiles({ photoName, modified, input, result, view, lines, pictureWidth, previewWidth }) {
    const stem = photoStem(photoName), names = outputNames(stem);
    const files = {
        [names.input]: ppm(pictureWidth, lines, input), [names.preview]: ppm(previewWidth, lines, result.preview),
        [names.bitmap]: result.bitmap, [names.cells]: result.cells, [names.aux]: result.aux, [names.screen]: result.screen,
        [names.png]: viewPng(result.preview, { width: previewWidth, lines, pictureWidth, ...view }),
    };
    const mtime = new Date(Math.min(Math.max(modified || 0, kZipEarliest), kZipLatest));
    files[`${stem}.zip`] = zipSync(Object.fromEntries(Object.entries(files).map(([name, data]) => [name, [data, { level: 0, mtime }]])));
    return files;
}
