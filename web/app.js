// The page: the photo in, the framing and tone controls, the result drawn
// line by line, the downloads. The work is done in two workers:
// prep-worker.js (the photo to the 88 x 400 picture before tone, through
// wasm-vips) and convert-worker.js (tone and conversion, in the vicline
// module). This thread only draws and answers the controls.
import { commandLines, makeFiles, shellWord } from './downloads.js';
import { makeViews } from './views.js';
import { ditherStrength, ditherWords, makeDitherControl } from './dither.js';
import { paletteChoice } from './palette.js';

const $ = (id) => document.getElementById(id);
// What one tab holds comfortably of a photo the browser's decoder reads;
// through wasm-vips, vicline-prep's budget holds (limits, from the worker).
const kMaxFileBytes = 256 * 1024 * 1024;
const kStartTimeoutMs = 30000;
const kViewSide = 640;                  // the framing view's longer side
const kZoomStep = 1.1;

// A module that uses a SIMD128 instruction: valid only where the browser
// has SIMD128.
const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
    65, 0, 253, 15, 253, 98, 11]);
const asked = new URLSearchParams(location.search).get('wasm');
const build = asked === 'plain' || asked === 'simd' ? asked : WebAssembly.validate(kSimdProbe) ? 'simd' : 'plain';
const viclineScript = `vicline-${build}.js`;

// What the module tells once the converter has started (the picture's sizes,
// the fit and gravity names, the tone controls) and what the picture
// library's worker tells once it has (its limits) come in here too.
const state = {
    name: 'photo.jpg', modified: 0, bytes: null, view: null, prepared: null, input: null, result: null,
    prepId: 0, prepBusy: false, prepPending: false, generation: 0, converting: false, links: [],
    converter: null, browserDecoder: false, prepWorker: null, prepStart: null, limits: null,
    shape: null, names: null, tone: null, toneDefaults: null, resultImage: null, inputImage: null, views: null,
    palette: null, paletteAsks: 0, paletteAnswers: new Map(),
};

// Whether the page has finished the work its last change asked for, and how
// (for a reader such as the tests: data-settled is "done" or "refused").
function unsettle() { delete document.body.dataset.settled; }
function settle(how) { document.body.dataset.settled = how; }

// The status line in plain words; `detail`, where there is one, is the
// library's own reason (as vicline-prep words it), folded away beneath.
function say(text, error = false, detail = '') {
    $('status-text').textContent = text;
    $('status-detail').textContent = detail;
    $('status-more').hidden = !detail;
    $('status').classList.toggle('error', error);
}

// A photo refused: what the page showed of the one before goes, so that no
// result, file or command line is left that does not belong to it.
function refuse(text, detail = '') {
    say(text, true, detail);
    clearResult();
    settle('refused');
}

function withTimeout(promise, ms, what) {
    return Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(`${what} did not start in ${ms / 1000} s`)), ms))]);
}

// One message of one of `types` from `worker`.
function answer(worker, types) {
    return new Promise((resolve) => {
        const listen = ({ data }) => {
            if (!types.includes(data.type)) return;
            worker.removeEventListener('message', listen);
            resolve(data);
        };
        worker.addEventListener('message', listen);
    });
}

// A worker that has answered its start; one that fails or does not answer
// in time is ended.
async function startWorker(script, message, what) {
    const worker = new Worker(script);
    worker.postMessage(message);
    try {
        const reply = await withTimeout(answer(worker, ['ready', 'failed']), kStartTimeoutMs, what);
        if (reply.type === 'failed') throw new Error(`${what} failed to start: ${reply.message}`);
        return { worker, version: reply.version, tone: reply.tone, limits: reply.limits, shape: reply.shape,
            names: reply.names, palettes: reply.palettes };
    } catch (e) {
        worker.terminate();
        throw e;
    }
}

// The conversion worker; where there is no shared memory a conversion under
// way is stopped by ending its worker. With shared memory (the page is
// cross-origin isolated) it runs the threaded SIMD128 module, whose search
// spreads over the processors; ?wasm=simd asks for the module without
// threads. The picture library's worker needs only the framing geometry, and
// keeps to the module without threads.
const cancel = typeof SharedArrayBuffer === 'function' && crossOriginIsolated ? new SharedArrayBuffer(4) : null;
async function startConverter() {
    const script = build === 'simd' && asked !== 'simd' && cancel ? 'vicline-threads.js' : viclineScript;
    const started = await startWorker('convert-worker.js', { type: 'start', script, cancel }, 'the converter');
    started.worker.onmessage = fromConverter;
    state.converter = started.worker;
    document.body.dataset.converter = script;
    return started;
}

// Without cross-origin isolation wasm-vips cannot start: the browser's own
// decoder reads the photo then, in the conversion worker (with a note that
// the data may differ from the command line's).
function startPrep() {
    state.prepStart ||= startWorker('prep-worker.js', { type: 'start', vicline: viclineScript }, 'the picture library')
        .then(({ worker, version, limits }) => {
            worker.onmessage = fromPrep;
            state.prepWorker = worker;
            state.limits = limits;
            return version;
        }, (e) => {
            state.prepStart = null;  // the next photo tries again
            throw e;
        });
    return state.prepStart;
}

// The controls as vicline-prep's options.
function prepOptions() {
    const crop = readCrop();
    const hex = $('background').value;
    return {
        aspectWidth: Number($('aspect-w').value) || 2, aspectHeight: Number($('aspect-h').value) || 1,
        fit: Number($('fit').value), gravity: Number($('gravity').value), crop,
        background: [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)),
    };
}

// The tone values are the number boxes': a typed value is taken as typed,
// where the slider beside it can only show the nearest of its steps.
function toneOptions() {
    return {
        automatic: $('auto-tone').checked, normalize: $('normalize').checked,
        contrast: Number($('contrast-number').value), brightness: Number($('brightness-number').value),
        gamma: Number($('gamma-number').value), saturation: Number($('saturation-number').value),
    };
}

// A palette file read by the library in the converter's worker.
function readPaletteFile(name, file) {
    const id = ++state.paletteAsks;
    state.converter.postMessage({ type: 'palette', id, name, file });
    return new Promise((resolve) => state.paletteAnswers.set(id, resolve));
}

function readCrop() {
    const values = ['crop-x', 'crop-y', 'crop-w', 'crop-h'].map((id) => $(id).value);
    if (values.some((v) => v === '')) return null;
    const [x, y, width, height] = values.map(Number);
    if (![x, y, width, height].every(Number.isInteger) || x < 0 || y < 0 || width < 1 || height < 1) return null;
    return { x, y, width, height };
}

// With no crop typed in, the fields show the part that fit and gravity chose,
// greyed, so the rectangle is always there as numbers.
function showCropFound(rect) {
    const values = rect ? [rect.x, rect.y, rect.width, rect.height].map(Math.round) : ['', '', '', ''];
    ['crop-x', 'crop-y', 'crop-w', 'crop-h'].forEach((id, i) => { $(id).placeholder = values[i]; });
}

function writeCrop(crop) {
    const values = crop ? [crop.x, crop.y, crop.width, crop.height] : ['', '', '', ''];
    ['crop-x', 'crop-y', 'crop-w', 'crop-h'].forEach((id, i) => { $(id).value = values[i]; });
}

// --- the photo in -----------------------------------------------------------

async function takePhoto(file) {
    if (!file) return;
    unsettle();
    // Whatever happens to this file, the one before is gone.
    Object.assign(state, { bytes: null, bitmap: null, prepared: null, view: null });
    if (!state.browserDecoder) {
        try {
            await startPrep();
        } catch (e) {
            refuse('The picture reader could not start.', String(e.message));
            return;
        }
        // read_photo_file: a file larger than the budget is refused before it is read.
        if (file.size > state.limits.maxMemory) {
            refuse(`${file.name}: the file is too large to open here (${inMegabytes(file.size)}).`,
                `${file.name}: file holds ${file.size} bytes, more than ${budgetPhrase()} allows`);
            return;
        }
    }
    if (file.size > kMaxFileBytes) {
        refuse(`${file.name}: the file is too large to open here (${inMegabytes(file.size)}).`,
            `${file.name}: ${Math.round(file.size / 1048576)} MB is more than this page reads (${kMaxFileBytes / 1048576} MB)`);
        return;
    }
    say(`Reading ${file.name}…`);
    clearResult();
    state.name = file.name || 'photo';
    state.modified = file.lastModified || 0;
    state.bytes = new Uint8Array(await file.arrayBuffer());
    state.view = null;
    state.prepared = null;
    writeCrop(null);
    if (state.browserDecoder) {
        takeWithBrowser(file);
        return;
    }
    // The framing view is asked for once the photo has passed the checks
    // of its preparation, so that a photo refused is never decoded.
    state.viewAsked = false;
    prepare();
}

// The photo read by the browser's decoder (EXIF orientation applied), and
// the framing view drawn from it.
async function takeWithBrowser(file) {
    try {
        state.bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
    } catch {
        refuse(`${state.name}: this file is not a picture this browser can read.`);
        return;
    }
    const scale = Math.min(1, kViewSide / Math.max(state.bitmap.width, state.bitmap.height));
    const canvas = new OffscreenCanvas(Math.round(state.bitmap.width * scale), Math.round(state.bitmap.height * scale));
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(state.bitmap, 0, 0, canvas.width, canvas.height);
    state.view = context.getImageData(0, 0, canvas.width, canvas.height);
    prepare();
}

async function prepareWithBrowser() {
    if (state.converting) {
        state.converter.terminate();
        state.converting = false;
        await startConverter();
    }
    state.converter.postMessage({ type: 'prepare', id: state.prepId, bitmap: state.bitmap, options: prepOptions() });
}

function prepare() {
    const withBrowser = state.browserDecoder && state.bitmap;
    if (!withBrowser && (!state.bytes || !state.prepWorker)) return;
    unsettle();
    if (state.prepBusy) {
        state.prepPending = true;
        return;
    }
    state.prepBusy = true;
    state.prepPending = false;
    state.prepId += 1;
    $('progress').removeAttribute('value');
    if (withBrowser) prepareWithBrowser();
    else state.prepWorker.postMessage({ type: 'prepare', id: state.prepId, bytes: state.bytes, options: prepOptions() });
}

const inMegabytes = (bytes) => `${Math.max(1, Math.round(bytes / 1048576))} MB`;

// "--max-memory 160 MB" (photo_memory.cpp: budget_phrase).
function budgetPhrase() {
    const { maxMemory, bytesPerMegabyte } = state.limits;
    return `--max-memory ${Math.floor(maxMemory / bytesPerMegabyte)} MB`;
}

// A refusal as vicline-prep words it (report_prep_refusal, report_memory_refusal).
function refusalText({ code, message, found = {} }) {
    const limits = state.limits;
    if (code === 'PREP_TOO_MANY_PIXELS') return `picture is ${found.width} × ${found.height}, more than --max-pixels ${limits.maxPixels}`;
    if (code === 'PREP_TOO_MUCH_MEMORY') {
        // A JPEG that is not sequential is progressive, a PNG interlaced.
        const mode = !found.progressive ? '' : found.format === 'png' ? ' (interlaced)' : ' (progressive)';
        const megabytes = Math.ceil(found.memory / limits.bytesPerMegabyte);
        return `decoding the ${found.format} picture of ${found.width} × ${found.height}${mode} would take ` +
            `${found.memoryLeast ? 'at least' : 'about'} ${megabytes} MB, more than ${budgetPhrase()}`;
    }
    if (code === 'PREP_TOO_MANY_SCANS') return `progressive JPEG of more than ${limits.maxScans} scans, which are not read`;
    if (code === 'PREP_UNUSABLE_SHAPE') {
        return `picture is ${found.width} × ${found.height}, too far from the frame's shape for a crop to fill it ` +
            `(at most ${limits.maxShapeRatio} times longer or narrower; --fit pad shows all of it)`;
    }
    if (code === 'PREP_CROP_OUTSIDE') {
        const c = readCrop();
        return `crop ${c.x},${c.y},${c.width},${c.height} reaches beyond the picture, which is ${found.width} × ` +
            `${found.height} upright`;
    }
    return message;
}

// A refusal in plain words: what is wrong with the file, not how the
// library found out (refusalText says that, in the detail).
function plainRefusal({ code, found = {} }) {
    const size = found.width ? ` (${found.width} × ${found.height} pixels)` : '';
    switch (code) {
        case 'PREP_EMPTY': return 'the file is empty.';
        case 'PREP_UNKNOWN_FORMAT': return 'this file is not a picture this page can read (JPEG, PNG, WebP, GIF, TIFF or netpbm).';
        case 'PREP_BAD_HEADER': return 'the picture cannot be read: the file is damaged or cut short.';
        case 'PREP_BAD_DATA': return 'the picture is damaged or cut short.';
        case 'PREP_TOO_MANY_PIXELS': case 'PREP_TOO_MUCH_MEMORY': return `the picture is too large to open here${size}.`;
        case 'PREP_TOO_MANY_SCANS': return 'the picture is stored in too many passes to be opened safely.';
        case 'PREP_UNSUPPORTED': return 'this kind of picture is not supported.';
        case 'PREP_UNUSABLE_SHAPE': return `the picture is too long and thin to fill the frame${size}; "Whole photo" shows all of it.`;
        case 'PREP_CROP_OUTSIDE': return `the part chosen reaches beyond the photo${size}.`;
        default: return 'the picture cannot be used.';
    }
}

function fromPrep({ data }) {
    if (data.type === 'view') {
        if (data.error) return;
        const image = new ImageData(new Uint8ClampedArray(data.rgba.buffer), data.width, data.height);
        state.view = image;
        drawFrameView();
        return;
    }
    state.prepBusy = false;
    if (state.prepPending) {
        prepare();
        return;
    }
    if (data.type === 'refused') {
        refuse(`${state.name}: ${plainRefusal(data)}`, `${state.name}: ${refusalText(data)}`);
        return;
    }
    state.prepared = data;
    if (!state.browserDecoder && !state.viewAsked) {  // the browser's decoder made its own view
        state.viewAsked = true;
        state.prepWorker.postMessage({ type: 'view', id: state.prepId, bytes: state.bytes, most: kViewSide });
    }
    showCropFound(data.shown);
    drawFrameView();
    document.body.dataset.photo = 'in';
    say(`${state.name}: ${data.uprightWidth} × ${data.uprightHeight} pixels, converting…`);
    convert();
}

// --- tone and conversion --------------------------------------------------

async function convert() {
    if (!state.prepared) return;
    unsettle();
    state.generation += 1;
    const generation = state.generation;
    if (cancel) {
        Atomics.store(new Int32Array(cancel), 0, generation);
    } else if (state.converting) {
        state.converter.terminate();
        await startConverter();
        if (generation !== state.generation) return;
    }
    state.converting = true;
    state.result = null;
    clearLinks();
    $('progress').value = 0;
    const tone = toneOptions();
    state.converter.postMessage({ type: 'convert', generation, pixels: state.prepared.pixels, tone,
        palette: state.palette.colours(), dither: ditherStrength() });
}

function fromConverter({ data }) {
    if (data.type === 'prepared' || data.type === 'refused') {
        fromPrep({ data });
        return;
    }
    if (data.type === 'palette' || data.type === 'palette-refused') {
        state.paletteAnswers.get(data.id)?.(data);
        state.paletteAnswers.delete(data.id);
        return;
    }
    if (data.generation !== state.generation) return;
    if (data.type === 'input') {
        state.input = data.input;
        showTone(data.tone, data.chosen);
        state.inputImage = rgbToImage(state.input, state.shape.width);
        state.views.show(state.inputImage, state.resultImage);
    } else if (data.type === 'lines') {
        rgbIntoImage(data.rows, state.resultImage, data.from * state.shape.previewWidth);
        $('progress').value = data.to;
        state.views.draw();
    } else if (data.type === 'done') {
        state.converting = false;
        state.result = data;
        document.body.dataset.threads = data.threads;
        say(`${state.name}: converted in ${Math.round(data.ms)} ms.`);
        showEngine(data.threads);
        makeLinks();
    } else {
        state.converting = false;
        if (data.type === 'failed') refuse('The light and contrast values cannot be used.', data.message);
    }
}

// --- drawing --------------------------------------------------------------

function aspect() {
    const o = prepOptions();
    return [o.aspectWidth, o.aspectHeight];
}

// RGB bytes into `image`'s RGBA from its pixel `at` on, opaque.
function rgbIntoImage(rgb, image, at) {
    for (let i = 0, p = at * 4; i < rgb.length; i += 3, p += 4) {
        image.data[p] = rgb[i];
        image.data[p + 1] = rgb[i + 1];
        image.data[p + 2] = rgb[i + 2];
        image.data[p + 3] = 255;
    }
}

function rgbToImage(rgb, width) {
    const image = new ImageData(width, state.shape.lines);
    rgbIntoImage(rgb, image, 0);
    return image;
}

// No result: what was shown of the last one goes (its picture, files,
// command line and tone read-out).
function clearResult() {
    state.generation += 1;  // a conversion under way is not shown either
    if (cancel) Atomics.store(new Int32Array(cancel), 0, state.generation);
    state.input = null;
    state.result = null;
    state.prepared = null;
    state.inputImage = null;
    state.resultImage.data.fill(0);
    state.views.show(null, null);
    clearLinks();
    $('command').textContent = '';
    $('tone-chosen').textContent = '';
    $('progress').value = 0;
    showCropFound(null);
    delete document.body.dataset.photo;
    const frame = $('frame-view');
    frame.getContext('2d').clearRect(0, 0, frame.width, frame.height);
}

// The part of the upright photo the frame shows, for the outline, as the
// preparation found it.
function shownRect() {
    return state.prepared ? state.prepared.shown : null;
}

function drawFrameView() {
    const canvas = $('frame-view');
    const view = state.view;
    if (!view) return;
    canvas.width = view.width;
    canvas.height = view.height;
    const context = canvas.getContext('2d');
    context.putImageData(view, 0, 0);
    const rect = shownRect();
    if (!rect) return;
    const s = view.width / state.prepared.uprightWidth;
    context.fillStyle = 'rgba(0, 0, 0, 0.45)';
    context.beginPath();
    context.rect(0, 0, view.width, view.height);
    context.rect(rect.x * s, rect.y * s, rect.width * s, rect.height * s);
    context.fill('evenodd');
    context.strokeStyle = '#fff';
    context.lineWidth = 2;
    context.strokeRect(rect.x * s, rect.y * s, rect.width * s, rect.height * s);
    if (state.prepared.smart) {
        context.fillStyle = '#fff';
        context.fillText('smart crop: placed by the picture', 6, 14);
    }
}

// --- framing by hand ------------------------------------------------------

// The crop as whole pixels inside the photo, of the frame's proportions.
function clampCrop(x, y, width, height) {
    const p = state.prepared;
    width = Math.max(8, Math.min(width, p.uprightWidth));
    height = Math.max(8, Math.min(height, p.uprightHeight));
    x = Math.max(0, Math.min(x, p.uprightWidth - width));
    y = Math.max(0, Math.min(y, p.uprightHeight - height));
    return { x: Math.round(x), y: Math.round(y), width: Math.floor(width), height: Math.floor(height) };
}

function moveCrop(dx, dy, zoom = 1) {
    const rect = prepOptions().crop || shownRect();
    if (!rect) return;
    const p = state.prepared;
    let width = rect.width / zoom, height = rect.height / zoom;
    const most = Math.min(p.uprightWidth / width, p.uprightHeight / height, 1);
    width *= most;
    height *= most;
    const cx = rect.x + rect.width / 2 + dx, cy = rect.y + rect.height / 2 + dy;
    writeCrop(clampCrop(cx - width / 2, cy - height / 2, width, height));
    drawFrameView();
    prepare();
}

function framingByHand() {
    const canvas = $('frame-view');
    const pointers = new Map();
    let spread = 0;
    const photoScale = () => state.prepared.uprightWidth / canvas.getBoundingClientRect().width;
    const distance = () => {
        const [a, b] = [...pointers.values()];
        return Math.hypot(a.x - b.x, a.y - b.y);
    };
    canvas.addEventListener('pointerdown', (e) => {
        if (!state.prepared) return;
        canvas.setPointerCapture(e.pointerId);
        pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
        if (pointers.size === 2) spread = distance();
    });
    canvas.addEventListener('pointermove', (e) => {
        const last = pointers.get(e.pointerId);
        if (!last || !state.prepared) return;
        const now = { x: e.clientX, y: e.clientY };
        pointers.set(e.pointerId, now);
        if (pointers.size === 2) {
            const d = distance();
            if (spread > 0 && d > 0) moveCrop(0, 0, d / spread);
            spread = d;
        } else {
            const s = photoScale();
            moveCrop((now.x - last.x) * s, (now.y - last.y) * s);
        }
    });
    const up = (e) => { pointers.delete(e.pointerId); spread = 0; };
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('wheel', (e) => {
        if (!state.prepared) return;
        e.preventDefault();
        moveCrop(0, 0, e.deltaY < 0 ? kZoomStep : 1 / kZoomStep);
    }, { passive: false });
    canvas.addEventListener('keydown', (e) => {
        if (!state.prepared) return;
        const rect = prepOptions().crop || shownRect();
        const step = (e.shiftKey ? 0.1 : 0.01) * Math.max(rect.width, rect.height);
        const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
        if (moves[e.key]) moveCrop(...moves[e.key]);
        else if (e.key === '+' || e.key === '=') moveCrop(0, 0, kZoomStep);
        else if (e.key === '-') moveCrop(0, 0, 1 / kZoomStep);
        else return;
        e.preventDefault();
    });
}

// --- downloads ------------------------------------------------------------

// vicline-prep's options for the controls, the defaults left out.
function commandOptions() {
    const o = prepOptions(), t = toneOptions(), words = [];
    if (o.aspectWidth !== 2 || o.aspectHeight !== 1) words.push('--pixel-aspect', `${o.aspectWidth}:${o.aspectHeight}`);
    const [fits, , defaultFit] = state.names.fit, [gravities, , defaultGravity] = state.names.gravity;
    if (o.fit !== defaultFit) words.push('--fit', fits[o.fit]);
    if (o.gravity !== defaultGravity) words.push('--gravity', gravities[o.gravity]);
    if (o.crop) words.push('--crop', `${o.crop.x},${o.crop.y},${o.crop.width},${o.crop.height}`);
    if ($('background').value !== '#ffffff') words.push('--background', $('background').value);
    const moved = Object.fromEntries(state.toneDefaults.map(([id, value]) => [id, t[id] !== value]));
    const manual = t.normalize || moved.contrast || moved.brightness || moved.gamma;
    // "none" is written whenever the automatic tone is off; "auto" where
    // vicline-prep would turn it off with no --tone named.
    if (!t.automatic) words.push('--tone', 'none');
    else if (!state.tone.unnamed[manual ? 1 : 0]) words.push('--tone', 'auto');
    if (t.normalize) words.push('--normalize');
    for (const id of ['contrast', 'brightness', 'gamma']) if (moved[id]) words.push(`--${id}`, String(t[id]));
    if (t.saturation !== 1) words.push('--saturation', String(t.saturation));
    return [...words, ...paletteWords()].map(shellWord);
}

// --palette for every program, where the palette is not the default.
function paletteWords() {
    const word = state.palette && state.palette.word();
    return word ? ['--palette', word] : [];
}

// The view's settings, as vicline-view and vicline-photo take them.
function viewOptions() {
    const [aspectWidth, aspectHeight] = aspect();
    return { aspectWidth, aspectHeight, swatches: $('swatches').checked };
}

function commandLine() {
    return commandLines(state.name, commandOptions(), viewOptions(), paletteWords().map(shellWord), ditherWords());
}

function clearLinks() {
    for (const url of state.links) URL.revokeObjectURL(url);
    state.links = [];
    $('links').replaceChildren();
}

function makeLinks() {
    const r = state.result;
    if (!r) return;
    const { width, lines, previewWidth } = state.shape;
    const files = makeFiles({ photoName: state.name, modified: state.modified, input: state.input, result: r,
        view: viewOptions(), lines, pictureWidth: width, previewWidth });
    clearLinks();
    for (const [name, data] of Object.entries(files)) {
        const url = URL.createObjectURL(new Blob([data]));
        state.links.push(url);
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        a.textContent = name;
        const item = document.createElement('li');
        item.append(a);
        $('links').append(item);
    }
    $('command').textContent = commandLine();
    if (!state.prepBusy) settle('done');
}

// What the tone stage did, in the values that were in effect: the controls
// as set (typed or slid), then, where automatic, the gamma and contrast it
// chose on top of them. The chosen values are kept whole in data-* for a
// reader that wants them exactly.
function showTone(tone, chosen) {
    const out = $('tone-chosen');
    const yours = `contrast ${tone.contrast}, brightness ${tone.brightness}, gamma ${tone.gamma}` +
        (tone.normalize ? ', tones stretched' : '');
    out.textContent = chosen ? `In effect: ${yours}; then the automatic setting, gamma ${chosen.gamma.toFixed(3)} and ` +
        `contrast ${chosen.contrast.toFixed(3)}.` : `In effect: ${yours} (no automatic setting).`;
    out.dataset.gamma = chosen ? String(chosen.gamma) : '';
    out.dataset.contrast = chosen ? String(chosen.contrast) : '';
}

// The tone sliders' ranges and defaults, as the library's tone stage has
// them (tone/tone.h); brightness is in units of the full range, -1 to 1.
function toneLimits(tone) {
    state.tone = tone;
    state.toneDefaults = [['contrast', tone.contrast], ['brightness', tone.brightness], ['gamma', tone.gamma]];
    const ranges = { contrast: [0, tone.contrastMax], brightness: [-1, 1], gamma: [tone.gammaMin, tone.gammaMax] };
    for (const [id, value] of state.toneDefaults) {
        for (const input of [$(id), $(`${id}-number`)]) [input.min, input.max] = ranges[id].map(String);
        setTone(id, value);
    }
}

function setTone(id, value) {
    $(id).value = value;
    $(`${id}-number`).value = String(value);
}

// A typed value outside the control's range is brought to its nearest end,
// and one that is no number back to what was there.
function typedTone(id) {
    const box = $(`${id}-number`);
    const value = Number(box.value);
    if (box.value.trim() === '' || !Number.isFinite(value)) {
        box.value = $(id).value;
        return;
    }
    setTone(id, Math.min(Number(box.max), Math.max(Number(box.min), value)));
    convert();
}

// The fit and gravity menus, by value, from the module's names (frame.h):
// "name: hint", or the name alone; the programs' default chosen.
function frameMenus(names) {
    for (const [id, [words, hints, chosen]] of Object.entries(names)) {
        $(id).replaceChildren(...words.map((word, value) => new Option(hints[value] ? `${word}: ${hints[value]}` : word,
            String(value))));
        $(id).value = String(chosen);
    }
}

// --- wiring ---------------------------------------------------------------

function wire() {
    // Emptied once taken, so that choosing the same file again loads it again.
    $('file').addEventListener('change', () => {
        const file = $('file').files[0];
        $('file').value = '';
        takePhoto(file);
    });
    const drop = $('drop');
    document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    document.addEventListener('dragleave', () => drop.classList.remove('over'));
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        drop.classList.remove('over');
        takePhoto(e.dataTransfer.files[0]);
    });
    document.addEventListener('paste', (e) => {
        const item = [...e.clipboardData.items].find((i) => i.kind === 'file');
        if (item) takePhoto(item.getAsFile());
    });
    for (const id of ['fit', 'gravity', 'aspect-w', 'aspect-h', 'background', 'crop-x', 'crop-y', 'crop-w', 'crop-h'])
        $(id).addEventListener('change', () => { drawFrameView(); prepare(); });
    $('crop-auto').addEventListener('click', () => { writeCrop(null); drawFrameView(); prepare(); });
    // The whole photo is the pad fit of no crop: all of it, with bars.
    $('crop-whole').addEventListener('click', () => {
        writeCrop(null);
        $('fit').value = String(state.names.fit[0].indexOf('pad'));
        drawFrameView();
        prepare();
    });
    for (const id of ['contrast', 'brightness', 'gamma', 'saturation']) {
        $(id).addEventListener('input', () => { $(`${id}-number`).value = $(id).value; convert(); });
        $(`${id}-number`).addEventListener('change', () => typedTone(id));
    }
    for (const id of ['auto-tone', 'normalize']) $(id).addEventListener('change', convert);
    makeDitherControl($('dither-control'), convert);
    $('tone-reset').addEventListener('click', () => {
        for (const [id, value] of state.toneDefaults) setTone(id, value);
        setTone('saturation', 1);
        $('normalize').checked = false;
        $('auto-tone').checked = true;
        convert();
    });
    // The swatches are in NAME.png too, and in its command line.
    $('swatches').addEventListener('change', makeLinks);
    framingByHand();
}

// The page's service worker is always registered: it keeps the page's files
// for use without a network (sw.js). Cross-origin isolation (for wasm-vips's
// shared memory) comes from the server's headers; where a static host sends
// none, the service worker adds them, once it is in control, after a reload.
async function isolate() {
    if (!('serviceWorker' in navigator) || !isSecureContext) return crossOriginIsolated;
    const registered = navigator.serviceWorker.register('sw.js');
    if (crossOriginIsolated || navigator.serviceWorker.controller) {
        registered.catch((e) => { $('engine').textContent += ` It cannot be kept for use offline: ${e.message}`; });
        return crossOriginIsolated;
    }
    try {
        await registered;
    } catch {
        return false;
    }
    await navigator.serviceWorker.ready;
    if (sessionStorage.getItem('vicline-reloaded')) return false;
    sessionStorage.setItem('vicline-reloaded', '1');
    location.reload();
    return new Promise(() => {});
}

const moduleWords = () => `${build === 'simd' ? 'SIMD128' : 'plain'} WebAssembly`;
let version = '';
function showEngine(threads) {
    $('engine').textContent = `vicline ${version}, ${moduleWords()}` +
        (threads ? `, ${threads === 1 ? 'one thread' : `${threads} threads`}` : '') +
        `; the photo is read by ${state.browserDecoder ? 'the browser' : 'libvips (wasm-vips)'}` +
        `${crossOriginIsolated ? ', cross-origin isolated' : ''}.`;
}

async function main() {
    wire();
    if (!await isolate()) {
        state.browserDecoder = true;
        const note = $('note');
        note.hidden = false;
        note.textContent = 'Here the browser reads the photo itself, so the result may differ a little from what ' +
            'the vicline programs make of it (the conversion of what the browser read is still exact). ';
        const more = document.createElement('details');
        more.innerHTML = '<summary>Why</summary>The page is not cross-origin isolated: its server sends no ' +
            'COOP/COEP headers and no service worker could add them, so the picture library (libvips) cannot ' +
            'have the shared memory it needs, and the browser\'s own decoder is used.';
        note.append(more);
    }
    try {
        const started = await startConverter();
        version = started.version;
        const { shape, names } = started;
        state.shape = shape;
        state.names = names;
        state.resultImage = new ImageData(shape.previewWidth, shape.lines);
        state.views = makeViews({ $, lines: shape.lines, pictureWidth: shape.width, aspect });
        frameMenus(names);
        toneLimits(started.tone);
        state.palette = paletteChoice($('palette-choice'), started.palettes, { readFile: readPaletteFile, busy: unsettle,
            changed: convert, refused: (message) => { say(message, true); settle('refused'); } });
        state.views.draw();
        showEngine(0);
        say('Ready: choose a photo.');
        document.body.dataset.ready = 'true';
    } catch (e) {
        say('The converter could not start in this browser.', true, String(e.message));
    }
}

main();
