// The tone stage and the conversion off the page's thread, in the vicline
// module (SIMD128, plain or threaded, as the page chose). Each conversion posts its
// lines as they are done; one under way stops at its next line once the
// page has moved the shared generation on (or the page ends this worker
// where it has no shared memory).
'use strict';

const VICLINE_OK = 0;
const kFullDither = 16;    // the dither strength the library's options count down from
const kLineBatch = 16;     // lines sent at once, at most
const kBatchMs = 30;       // and at least this often
// The threaded module's threads, the caller's among them, at most: in
// chromium its speed-up over one thread peaks at 6 to 8 and falls beyond (a
// wake-up per line costs more with each thread; at 15 it was slower than one
// thread, where native vicline still gained), bench/web_speed.mjs.
const kMostThreads = 6;
importScripts('prep.js');  // Layout, makeFrame and shownPart

let vic = null, layout = null, ctx = 0, buffers = null, cancel = null, threads = 1, frame = null;

// `mostAsked` (for the benchmark) sizes the threaded module's pool instead of kMostThreads.
async function start(script, shared, mostAsked) {
    importScripts(script);
    // The threaded module's pool holds the threads it will search with
    // beside this one, made as it loads; its workers load the module's script
    // again, from this address (a worker has no script element to find it by).
    const most = mostAsked ?? Math.min(navigator.hardwareConcurrency || 1, kMostThreads);
    vic = await createVicline({ locateFile: (file) => new URL(file, self.location.href).href,
        mainScriptUrlOrBlob: new URL(script, self.location.href).href, viclineThreads: most });
    threads = vic.PThread ? most : 1;
    layout = Object.fromEntries(Object.entries(Layout).map(([k, v]) => [k, vic._vicline_wasm_layout(v)]));
    ctx = vic._vicline_ctx_new(0);
    buffers = {
        input: vic._malloc(layout.input), preview: vic._malloc(layout.preview), data: vic._malloc(layout.data),
        options: vic._malloc(layout.options), chosen: vic._malloc(6 * 8), palette: vic._malloc(layout.paletteBytes),
        line: vic._malloc(4), found: vic._malloc(40),
    };
    cancel = shared ? new Int32Array(shared) : null;
    vic._vicline_web_tone_defaults(buffers.chosen);
    const [gamma, brightness, contrast, gammaMin, gammaMax, contrastMax] = new Float64Array(vic.HEAPU8.buffer,
        buffers.chosen, 6);
    frame = makeFrame(vic);
    // Whether the automatic tone follows with no --tone named, without and
    // with a control set by hand.
    const unnamed = [0, 1].map((manual) => vic._vicline_web_tone_unnamed(manual) !== 0);
    // The built-in palettes, the default first, as the library has them.
    const palettes = [];
    for (let at; (at = vic._vicline_web_palette(palettes.length, buffers.palette));)
        palettes.push({ name: vic.UTF8ToString(at), colours: bytes(buffers.palette, layout.paletteBytes) });
    return { version: vic.UTF8ToString(vic._vicline_version()), palettes,
        tone: { gamma, brightness, contrast, gammaMin, gammaMax, contrastMax, unnamed },
        shape: { width: layout.width, lines: layout.height, previewWidth: layout.previewWidth },
        names: { fit: [frame.fits, frame.fitHints, 0], gravity: [frame.gravities, frame.gravityHints, frame.defaultGravity] } };
}

// A copy out of the module's memory, in a buffer of its own, which each
// message hands over rather than copies again.
const bytes = (at, size) => vic.HEAPU8.slice(at, at + size);

// A palette file of the user's, read by the library as vicline reads one:
// its colours, or the refusal in the programs' words.
function readPalette({ id, name, file }) {
    const at = vic._malloc(Math.max(1, file.length));
    vic.HEAPU8.set(file, at);
    const expected = vic._vicline_web_palette_read(at, file.length, buffers.palette, buffers.line, buffers.found);
    vic._free(at);
    if (!expected) {
        postMessage({ type: 'palette', id, name, colours: bytes(buffers.palette, layout.paletteBytes) });
        return;
    }
    const line = vic.HEAPU32[buffers.line >> 2], found = vic.UTF8ToString(buffers.found);
    const where = line ? `line ${line}: ` : '';
    const what = !found ? '' : line ? `, found '${found}'` : `, found ${found}`;
    postMessage({ type: 'palette-refused', id, message: `${name}: ${where}expected ${vic.UTF8ToString(expected)}${what}` });
}

// `asked` (for the benchmark) sets the search's threads; the page leaves it
// out. `palette` holds the 16 colours (48 bytes), the default's where it is
// left out.
function convert({ generation, pixels, tone, palette, threads: asked, dither = kFullDither }) {
    const began = performance.now();
    vic.HEAPU8.set(pixels, buffers.input);
    if (palette) vic.HEAPU8.set(palette, buffers.palette);
    else vic._vicline_web_palette(0, buffers.palette);
    const white = buffers.palette + layout.channels;  // colour 1
    if (!vic._vicline_web_tone(buffers.input, tone.gamma, tone.brightness, tone.contrast, tone.normalize ? 1 : 0,
        tone.automatic ? 1 : 0, tone.saturation ?? 1, white, buffers.chosen)) {
        postMessage({ type: 'failed', generation, message: 'tone controls out of range' });
        return;
    }
    const chosen = new Float64Array(vic.HEAPU8.buffer, buffers.chosen, 2);
    const input = bytes(buffers.input, layout.input);
    // The tone in effect: the controls, and the automatic choice on top of them.
    postMessage({ type: 'input', generation, input, tone,
        chosen: tone.automatic ? { gamma: chosen[0], contrast: chosen[1] } : null }, [input.buffer]);
    const rowBytes = layout.preview / layout.height;
    let sent = 0, sentAt = performance.now();
    const send = (upTo) => {
        const rows = bytes(buffers.preview + sent * rowBytes, (upTo - sent) * rowBytes);
        postMessage({ type: 'lines', generation, from: sent, to: upTo, rows }, [rows.buffer]);
        sent = upTo;
        sentAt = performance.now();
    };
    // Told before each line: the lines before it are in the preview.
    const progress = vic.addFunction((user, line) => {
        if (cancel && Atomics.load(cancel, 0) !== generation) return 1;
        if (line - sent >= kLineBatch || (line > sent && performance.now() - sentAt >= kBatchMs)) send(line);
        return 0;
    }, 'iii');
    vic.HEAPU8.fill(0, buffers.options, buffers.options + layout.options);
    vic.HEAPU32[buffers.options >> 2] = progress;
    vic.HEAP32[(buffers.options + layout.threads) >> 2] = asked ?? threads;
    vic.HEAP32[(buffers.options + layout.dither) >> 2] = kFullDither - dither;
    vic.HEAPU32[(buffers.options + layout.palette) >> 2] = buffers.palette;
    const encodeBegan = performance.now();
    const error = vic._vicline_encode_rgb(ctx, buffers.input, buffers.options, buffers.preview, buffers.data);
    const encodeMs = performance.now() - encodeBegan;
    vic.removeFunction(progress);
    if (error !== VICLINE_OK) {
        postMessage({ type: 'stopped', generation, message: vic.UTF8ToString(vic._vicline_strerror(error)) });
        return;
    }
    send(layout.height);
    const block = (from, to) => bytes(buffers.data + from, to - from);
    // The search's threads, the caller's among them, are the pool's workers at work.
    const files = { preview: bytes(buffers.preview, layout.preview), bitmap: block(layout.bitmap, layout.cells),
        cells: block(layout.cells, layout.aux), aux: block(layout.aux, layout.screen),
        screen: block(layout.screen, layout.data) };
    postMessage({ type: 'done', generation, ms: performance.now() - began, encodeMs,
        threads: vic.PThread ? 1 + vic.PThread.runningWorkers.length : 1, ...files },
        Object.values(files).map((file) => file.buffer));
}

// Where the page has no shared memory wasm-vips cannot start, and the
// browser's own decoder reads the photo instead: the same framing geometry
// (prep.js's makeFrame over the module's exports), but the browser's
// resampling, in sRGB rather than linear light, and smart gravities taken as
// the centre. Its input may differ from vicline-prep's; the page says so.
function browserPrepare({ id, bitmap, options }) {
    const framing = frame.layout(options, bitmap.width, bitmap.height);
    if (!framing) {
        postMessage({ type: 'refused', id, code: 'PREP_CROP_OUTSIDE', message: 'crop reaches beyond the picture',
            found: { width: bitmap.width, height: bitmap.height } });
        return;
    }
    const resized = new OffscreenCanvas(framing.targetWidth, framing.targetHeight).getContext('2d');
    resized.imageSmoothingQuality = 'high';
    resized.drawImage(bitmap, framing.x, framing.y, framing.width, framing.height, 0, 0, framing.targetWidth,
        framing.targetHeight);
    const gravity = frame.smart(options.gravity) ? 0 : options.gravity;
    const [width, height] = [layout.width, layout.height];
    const part = frame.part(1, gravity, width, height, framing.targetWidth, framing.targetHeight);
    // Placed in the frame as the gravity places the part in the picture.
    const at = frame.part(1, gravity, part.width, part.height, width, height);
    const out = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    out.fillStyle = `rgb(${options.background.join(',')})`;
    out.fillRect(0, 0, width, height);
    out.drawImage(resized.canvas, part.x, part.y, part.width, part.height, at.x, at.y, part.width, part.height);
    const rgba = out.getImageData(0, 0, width, height).data;
    const pixels = new Uint8Array(layout.input);
    for (let i = 0, p = 0; p < pixels.length; i += 4, p += 3) pixels.set(rgba.subarray(i, i + 3), p);
    postMessage({ type: 'prepared', id, ms: 0, pixels, format: 'browser', orientation: 1, uprightWidth: bitmap.width,
        uprightHeight: bitmap.height, layout: framing, shown: shownPart(frame, { ...options, gravity }, framing),
        smart: false });
}

self.onmessage = async ({ data }) => {
    if (data.type === 'start') {
        try {
            postMessage({ type: 'ready', ...await start(data.script, data.cancel, data.threads) });
        } catch (e) {
            postMessage({ type: 'failed', message: String(e && e.message || e) });
        }
    } else if (data.type === 'convert') {
        convert(data);
    } else if (data.type === 'prepare') {
        browserPrepare(data);
    } else if (data.type === 'palette') {
        readPalette(data);
    }
};
