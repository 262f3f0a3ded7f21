// The page: the photo in, the framing and tone controls, the result drawn
// line by line, the downloads. The work is done in two workers:
// prep-worker.js (the photo to the 88 x 400 picture before tone, through
// wasm-vips) and convert-worker.js (tone and conversion, in the vicline
// module). This thread only draws and answers the controls.
import { zipSync } from './fflate.js';
import { ditherStrength, ditherWords, makeDitherControl } from './dither.js';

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
    name: 'photo.jpg', bytes: null, view: null, prepared: null, input: null, result: null,
    prepId: 0, prepBusy: false, prepPending: false, generation: 0, converting: false, links: [],
    converter: null, browserDecoder: false, prepWorker: null, prepStart: null, limits: null,
    shape: null, names: null, tone: null, toneDefaults: null, resultImage: null,
};

// Whether the page has finished the work its last change asked for, and how
// (for a reader such as the tests: data-settled is "done" or "refused").
function unsettle() { delete document.body.dataset.settled; }
function settle(how) { document.body.dataset.settled = how; }

function say(text, error = false) {
    const status = $('status');
    status.textContent = text;
    status.classList.toggle('error', error);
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
            names: reply.names };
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

function toneOptions() {
    return {
        automatic: $('auto-tone').checked, normalize: $('normalize').checked, contrast: Number($('contrast').value),
        brightness: Number($('brightness').value), gamma: Number($('gamma').value),
    };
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
    if (!state.browserDecoder) {
        try {
            await startPrep();
        } catch (e) {
            say(String(e.message), true);
            settle('refused');
            return;
        }
        // read_photo_file: a file larger than the budget is refused before it is read.
        if (file.size > state.limits.maxMemory) {
            say(`${file.name}: file holds ${file.size} bytes, more than ${budgetPhrase()} allows`, true);
            settle('refused');
            return;
        }
    }
    if (file.size > kMaxFileBytes) {
        say(`${file.name}: ${Math.round(file.size / 1048576)} MB is more than this page reads (${kMaxFileBytes / 1048576} MB)`, true);
        settle('refused');
        return;
    }
    say(`Reading ${file.name}…`);
    state.name = file.name || 'photo';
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
        say(`${state.name}: not a picture this browser reads`, true);
        settle('refused');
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
        say(`${state.name}: ${refusalText(data)}`, true);
        $('progress').value = 0;
        settle('refused');
        return;
    }
    state.prepared = data;
    if (!state.browserDecoder && !state.viewAsked) {  // the browser's decoder made its own view
        state.viewAsked = true;
        state.prepWorker.postMessage({ type: 'view', id: state.prepId, bytes: state.bytes, most: kViewSide });
    }
    showCropFound(data.shown);
    drawFrameView();
    say(`${state.name}: ${data.format}, ${data.uprightWidth} × ${data.uprightHeight}, prepared in ${Math.round(data.ms)} ms`);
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
    state.converter.postMessage({ type: 'convert', generation, pixels: state.prepared.pixels, tone: toneOptions(),
        dither: ditherStrength() });
}

function fromConverter({ data }) {
    if (data.type === 'prepared' || data.type === 'refused') {
        fromPrep({ data });
        return;
    }
    if (data.generation !== state.generation) return;
    if (data.type === 'input') {
        state.input = data.input;
        $('tone-chosen').textContent = toneReadout(toneOptions(), data);
        drawInput();
    } else if (data.type === 'lines') {
        rgbIntoImage(data.rows, state.resultImage, data.from * state.shape.previewWidth);
        $('progress').value = data.to;
        drawResult();
    } else if (data.type === 'done') {
        state.converting = false;
        state.result = data;
        document.body.dataset.threads = data.threads;
        say(`${state.name}: converted in ${Math.round(data.ms)} ms (${build === 'simd' ? 'SIMD128' : 'plain'} WebAssembly)`);
        makeLinks();
    } else {
        state.converting = false;
        if (data.type === 'failed') {
            say(data.message, true);
            settle('refused');
        }
    }
}

// --- drawing --------------------------------------------------------------

function aspect() {
    const o = prepOptions();
    return [o.aspectWidth, o.aspectHeight];
}

// The canvas at the display's proportions and the zoom.
function place(canvas, columns) {
    const zoom = Number($('zoom').value);
    const [w, h] = aspect();
    const scale = zoom / Math.max(w, h) * 2;
    canvas.style.width = `${columns * w * scale}px`;
    canvas.style.height = `${state.shape.lines * h * scale}px`;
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

function drawInput() {
    if (!state.shape) return;  // until the module has told the sizes
    const { width } = state.shape;
    const canvas = $('input-view');
    if (state.input) canvas.getContext('2d').putImageData(rgbToImage(state.input, width), 0, 0);
    place(canvas, width);
    if ($('before').checked) drawResult();
}

function drawResult() {
    if (!state.shape) return;
    const { width, lines, previewWidth } = state.shape;
    const canvas = $('result-view');
    const before = $('before').checked && state.input;
    const columns = $('swatches').checked && !before ? previewWidth : width;
    canvas.width = columns;
    const context = canvas.getContext('2d');
    if (before) context.putImageData(rgbToImage(state.input, width), 0, 0);
    else context.putImageData(state.resultImage, 0, 0, 0, 0, columns, lines);
    place(canvas, columns);
    $('result-caption').textContent = before ? 'Before: the input' : 'Result';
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

const ppm = (width, rgb) => {
    const header = new TextEncoder().encode(`P6\n${width} ${state.shape.lines}\n255\n`);
    const file = new Uint8Array(header.length + rgb.length);
    file.set(header);
    file.set(rgb, header.length);
    return file;
};

// The preview at the display's proportions, each pixel repeated, with the
// swatches (as vicline-view draws it).
async function viewPng(preview) {
    const [w, h] = aspect();
    const { lines, previewWidth } = state.shape;
    const canvas = new OffscreenCanvas(previewWidth * w, lines * h);
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(await createImageBitmap(rgbToImage(preview, previewWidth)), 0, 0, canvas.width, canvas.height);
    return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
}

function shellWord(word) {
    return /^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
}

// vicline-prep's options for the controls, the defaults left out.
function commandOptions() {
    const o = prepOptions(), t = toneOptions(), words = [];
    if (o.aspectWidth !== 2 || o.aspectHeight !== 1) words.push('--pixel-aspect', `${o.aspectWidth}:${o.aspectHeight}`);
    const [fits] = state.names.fit, [gravities] = state.names.gravity;
    if (o.fit !== 0) words.push('--fit', fits[o.fit]);
    if (o.gravity !== 0) words.push('--gravity', gravities[o.gravity]);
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
    return words.map(shellWord);
}

function commandLine() {
    const options = commandOptions().join(' ');
    const photo = shellWord(state.name);
    const prep = ['vicline-prep', options, photo, 'input'].filter(Boolean).join(' ');
    const [w, h] = aspect();
    const view = w !== 2 || h !== 1 ? ` --pixel-aspect ${w}:${h}` : '';
    const dither = ditherWords().join(' ');
    return `${['vicline-photo', dither, options, photo].filter(Boolean).join(' ')}\n\n# or step by step:\n${prep}\n` +
        `${['vicline', dither].filter(Boolean).join(' ')} input preview bitmap.bin cells.bin auxreg.bin screen.bin\n` +
        `vicline-view${view} bitmap.bin cells.bin auxreg.bin screen.bin view\n`;
}

function clearLinks() {
    for (const url of state.links) URL.revokeObjectURL(url);
    state.links = [];
    $('links').replaceChildren();
}

async function makeLinks() {
    const r = state.result, generation = state.generation;
    const files = {
        'input.ppm': ppm(state.shape.width, state.input), 'preview.ppm': ppm(state.shape.previewWidth, r.preview),
        'bitmap.bin': r.bitmap,
        'cells.bin': r.cells, 'auxreg.bin': r.aux, 'screen.bin': r.screen, 'view.png': await viewPng(r.preview),
        'command.txt': new TextEncoder().encode(commandLine()),
    };
    if (generation !== state.generation) return;
    clearLinks();
    const stem = state.name.replace(/\.[^.]*$/, '') || 'photo';
    const all = { ...files, [`${stem}-vicline.zip`]: zipSync(Object.fromEntries(Object.entries(files)
        .map(([name, data]) => [name, [data, { level: 0 }]]))) };
    for (const [name, data] of Object.entries(all)) {
        if (name === 'command.txt') continue;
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

// The tone in effect, in the order the tone stage takes it: the controls
// set by hand, then what the automatic tone chose on what they made.
function toneReadout(tone, chosen) {
    const moved = state.toneDefaults.filter(([id, value]) => tone[id] !== value).map(([id]) => `${id} ${tone[id]}`);
    const said = [];
    if (tone.normalize || moved.length) said.push(`By hand: ${[...(tone.normalize ? ['normalize'] : []), ...moved].join(', ')}.`);
    if (tone.automatic) said.push(`Automatic tone chose gamma ${chosen.gamma.toFixed(3)}, contrast ${chosen.contrast.toFixed(3)}.`);
    return said.join(' ');
}

// The tone sliders' ranges and defaults, as the library's tone stage has
// them (tone/tone.h); brightness is in units of the full range, -1 to 1.
function toneLimits(tone) {
    state.tone = tone;
    state.toneDefaults = [['contrast', tone.contrast], ['brightness', tone.brightness], ['gamma', tone.gamma]];
    const ranges = { contrast: [0, tone.contrastMax], brightness: [-1, 1], gamma: [tone.gammaMin, tone.gammaMax] };
    for (const [id, value] of state.toneDefaults) {
        [$(id).min, $(id).max] = ranges[id].map(String);
        $(id).value = value;
        $(`${id}-value`).textContent = String(value);
    }
}

// The fit and gravity menus, by value, from the module's names (frame.h):
// "name: hint", or the name alone.
function frameMenus(names) {
    for (const [id, [words, hints]] of Object.entries(names)) {
        $(id).replaceChildren(...words.map((word, value) => new Option(hints[value] ? `${word}: ${hints[value]}` : word,
            String(value))));
    }
}

// --- wiring ---------------------------------------------------------------

function wire() {
    $('file').addEventListener('change', () => takePhoto($('file').files[0]));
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
    $('crop-whole').addEventListener('click', () => { writeCrop(null); drawFrameView(); prepare(); });
    for (const id of ['contrast', 'brightness', 'gamma']) {
        $(id).addEventListener('input', () => { $(`${id}-value`).textContent = $(id).value; convert(); });
    }
    for (const id of ['auto-tone', 'normalize']) $(id).addEventListener('change', convert);
    makeDitherControl($('dither-control'), convert);
    $('tone-reset').addEventListener('click', () => {
        for (const [id, value] of state.toneDefaults) {
            $(id).value = value;
            $(`${id}-value`).textContent = value;
        }
        $('normalize').checked = false;
        $('auto-tone').checked = true;
        convert();
    });
    for (const id of ['zoom', 'swatches', 'before']) $(id).addEventListener('change', () => { drawInput(); drawResult(); });
    framingByHand();
    drawInput();
    drawResult();
}

// Cross-origin isolation (for wasm-vips's shared memory) comes from the
// server's headers; where a static host sends none, the page's own service
// worker adds them, once, with a reload.
async function isolate() {
    if (crossOriginIsolated) return true;
    if (!('serviceWorker' in navigator) || !isSecureContext) return false;
    if (navigator.serviceWorker.controller) return false;
    await navigator.serviceWorker.register('sw.js');
    await navigator.serviceWorker.ready;
    if (sessionStorage.getItem('vicline-reloaded')) return false;
    sessionStorage.setItem('vicline-reloaded', '1');
    location.reload();
    return new Promise(() => {});
}

async function main() {
    wire();
    if (!await isolate()) {
        state.browserDecoder = true;
        const note = $('note');
        note.hidden = false;
        note.textContent = 'This page is not cross-origin isolated (its server sends no COOP/COEP headers and no ' +
            'service worker could add them), so the browser\'s own decoder reads the photo, not libvips: the input ' +
            'and so the data may differ from the command line\'s. The conversion of that input is still exact.';
    }
    try {
        const { version, tone, shape, names } = await startConverter();
        state.shape = shape;
        state.names = names;
        state.resultImage = new ImageData(shape.previewWidth, shape.lines);
        frameMenus(names);
        toneLimits(tone);
        drawInput();
        drawResult();
        say(`Ready: vicline ${version}, ${build === 'simd' ? 'SIMD128' : 'plain'} WebAssembly. Choose a photo.`);
        document.body.dataset.ready = 'true';
    } catch (e) {
        say(String(e.message), true);
    }
}

main();
