// The WebAssembly builds of the library hold to the expected outputs: each
// golden picture read by the library from its file's bytes and converted,
// in every module (SIMD128, plain, threaded), with progress and cancel
// through a callback, and the data decoded back to the same preview. The
// threaded module (shared memory, a pool of workers) gives the same bytes
// at every thread count, and with fewer workers than asked for. The chart in
// the palette mike-pal, named and read from both palette files, and the chart
// at a weaker dither strength give the literal search's data files in every
// module.
//
//   VICLINE_WASM_MODULES=A.js:B.js VICLINE_WASM_THREADED=C.js \
//     node --no-experimental-fetch --test tests/wasm/golden.test.mjs
// (the modules' loaders, separated by ':'; the fetch of node 18 and later
// would otherwise take the loader's file path for an address).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const golden = join(here, '..', 'data', 'golden');
const dithered = join(here, '..', 'data', 'dither');
const paletteCase = join(here, '..', 'data', 'palettes', 'chart-mike-pal');
const cases = ['chart', 'photo_dandelion'];
const modules = (process.env.VICLINE_WASM_MODULES || '').split(':').filter(Boolean).map((m) => resolve(m));
const threaded = process.env.VICLINE_WASM_THREADED ? resolve(process.env.VICLINE_WASM_THREADED) : null;

// The names of vicline_wasm_layout, in the order of its enum.
const Layout = {
    input: 0, preview: 1, data: 2, bitmap: 3, cells: 4, aux: 5, screen: 6, width: 7, height: 8,
    options: 11, threads: 12, channels: 13, dither: 14, palette: 15, paletteBytes: 16,
};
const kFullDither = 16;
const VICLINE_OK = 0;
const VICLINE_ECANCELED = 3;

// `settings` go to the module's factory: for the threaded module,
// viclineThreads sizes its pool (that many threads in all, the caller's
// among them).
async function instance(path, settings = {}) {
    const module = await require(path)(settings);
    const layout = Object.fromEntries(Object.entries(Layout).map(([k, v]) => [k, module._vicline_wasm_layout(v)]));
    return { module, layout };
}

// Reads the file's bytes with the library, converts them with `threads`
// (0: the machine's processors), in the palette `colours` (the default's
// where null) at the dither strength `strength`, and gives the error, the
// preview and the four blocks, and in a threaded module the pool's workers
// that run the search's threads once it is done; `progress(line)` is told
// of each line.
function convert({ module, layout }, file, progress, threads = 0, colours = null, strength = kFullDither) {
    const ctx = module._vicline_ctx_new(0);
    assert.notEqual(ctx, 0);
    const bytes = module._malloc(file.length);
    module.HEAPU8.set(file, bytes);
    const out = module._malloc(4);
    let error = module._vicline_picture_read(ctx, bytes, file.length, layout.width, layout.height, out, 0);
    const picture = module.HEAPU32[out >> 2];
    const preview = module._malloc(layout.preview);
    const data = module._malloc(layout.data);
    const callback = module.addFunction((user, line) => progress(line), 'iii');
    // Progress, no user pointer, and the threads (a module without shared
    // memory searches on its one).
    const options = module._malloc(layout.options);
    module.HEAPU8.fill(0, options, options + layout.options);
    module.HEAPU32[options >> 2] = callback;
    module.HEAP32[(options + layout.threads) >> 2] = threads;
    module.HEAP32[(options + layout.dither) >> 2] = kFullDither - strength;
    // The palette's 16 colours where given; the default's (a null pointer) otherwise.
    const palette = module._malloc(layout.paletteBytes);
    if (colours) {
        module.HEAPU8.set(colours, palette);
        module.HEAPU32[(options + layout.palette) >> 2] = palette;
    }
    if (error === VICLINE_OK) error = module._vicline_encode(ctx, picture, options, preview, data);
    const copy = (at, size) => Buffer.from(module.HEAPU8.slice(at, at + size));
    const result = {
        error,
        preview: copy(preview, layout.preview),
        bitmap: copy(data + layout.bitmap, layout.cells - layout.bitmap),
        cells: copy(data + layout.cells, layout.aux - layout.cells),
        aux: copy(data + layout.aux, layout.screen - layout.aux),
        screen: copy(data + layout.screen, layout.data - layout.screen),
    };
    const decoded = module._malloc(layout.preview);
    result.decodeError = module._vicline_decode_palette(data, colours ? palette : 0, decoded, 0);
    result.decoded = copy(decoded, layout.preview);
    result.running = module.PThread ? module.PThread.runningWorkers.length : 0;
    module.removeFunction(callback);
    module._vicline_picture_free(ctx, picture);
    for (const block of [bytes, out, preview, data, options, decoded, palette]) module._free(block);
    module._vicline_ctx_free(ctx);
    return result;
}

const expected = (name, file) => readFileSync(join(golden, name, file));

test('the modules to test are given', () => {
    assert.ok(modules.length > 0, 'no module given in VICLINE_WASM_MODULES');
});

// Every golden picture converted with `threads`, held to its expected bytes;
// gives the pool's running workers after each.
function expectGolden(wasm, threads) {
    const running = [];
    for (const name of cases) {
        const lines = [];
        const result = convert(wasm, expected(name, 'input.ppm'), (line) => (lines.push(line), 0), threads);
        assert.equal(result.error, VICLINE_OK, name);
        assert.deepEqual(lines, [...Array(wasm.layout.height).keys()], `${name}: progress`);
        const preview = expected(name, 'preview.ppm');
        assert.ok(result.preview.equals(preview.subarray(preview.length - wasm.layout.preview)), `${name}: preview`);
        assert.ok(result.bitmap.equals(expected(name, 'bitmap.bin')), `${name}: bitmap`);
        assert.ok(result.cells.equals(expected(name, 'cells.bin')), `${name}: cells`);
        assert.ok(result.aux.equals(expected(name, 'auxreg.bin')), `${name}: aux`);
        assert.ok(result.screen.equals(expected(name, 'screen.bin')), `${name}: screen`);
        assert.equal(result.decodeError, VICLINE_OK);
        assert.ok(result.decoded.equals(result.preview), `${name}: decoded preview`);
        running.push(result.running);
    }
    return running;
}

// The chart at strength 12 with `threads`: the literal search's data files,
// and the preview that they decode to.
function expectDithered(wasm, threads) {
    const result = convert(wasm, expected('chart', 'input.ppm'), () => 0, threads, null, 12);
    assert.equal(result.error, VICLINE_OK);
    const stored = (file) => readFileSync(join(dithered, 'strength12', 'chart', file));
    assert.ok(result.bitmap.equals(stored('bitmap.bin')), 'bitmap');
    assert.ok(result.cells.equals(stored('cells.bin')), 'cells');
    assert.ok(result.aux.equals(stored('auxreg.bin')), 'aux');
    assert.ok(result.screen.equals(stored('screen.bin')), 'screen');
    assert.equal(result.decodeError, VICLINE_OK);
    assert.ok(result.decoded.equals(result.preview), 'decoded preview');
    assert.ok(!result.bitmap.equals(expected('chart', 'bitmap.bin')), 'the same bitmap as at full strength');
}

for (const path of modules) {
    test(`${path}: the chart at dither strength 12 converts to the literal search's bytes`, async () => {
        const wasm = await instance(path);
        expectDithered(wasm, 0);
        wasm.module.PThread?.terminateAllThreads();
    });

    test(`${path}: every golden picture converts to its expected bytes`, async () => {
        const wasm = await instance(path);
        assert.match(wasm.module.UTF8ToString(wasm.module._vicline_version()), /^\d+\.\d+\.\d+$/);
        expectGolden(wasm, 0);
        wasm.module.PThread?.terminateAllThreads();
    });

    test(`${path}: the chart in mike-pal, by name and from either palette file, gives the literal search's data`,
        async () => {
            const wasm = await instance(path);
            const { module } = wasm;
            const colours = module._malloc(wasm.layout.paletteBytes), scratch = module._malloc(64);
            const named = [];
            for (let i = 0, at; (at = module._vicline_web_palette(i, colours)); ++i)
                if (module.UTF8ToString(at) === 'mike-pal') named.push(Buffer.from(module.HEAPU8.slice(colours, colours + 48)));
            assert.equal(named.length, 1, 'mike-pal is built in');
            const ways = { 'by name': named[0] };
            for (const file of ['mike-pal.vpl', 'mike-pal.gpl']) {
                const text = readFileSync(join(paletteCase, file));
                const at = module._malloc(text.length);
                module.HEAPU8.set(text, at);
                assert.equal(module._vicline_web_palette_read(at, text.length, colours, scratch, scratch + 4), 0, file);
                module._free(at);
                ways[file] = Buffer.from(module.HEAPU8.slice(colours, colours + 48));
            }
            for (const [way, palette] of Object.entries(ways)) {
                assert.ok(palette.equals(ways['by name']), `${way}: the colours`);
                const result = convert(wasm, expected('chart', 'input.ppm'), () => 0, 0, palette);
                assert.equal(result.error, VICLINE_OK, way);
                for (const [block, file] of [['bitmap', 'bitmap.bin'], ['cells', 'cells.bin'], ['aux', 'auxreg.bin'],
                    ['screen', 'screen.bin']])
                    assert.ok(result[block].equals(readFileSync(join(paletteCase, file))), `${way}: ${file}`);
                assert.ok(result.decoded.equals(result.preview), `${way}: decoded in the same palette`);
            }
            module._free(colours);
            module._free(scratch);
            wasm.module.PThread?.terminateAllThreads();
        });

    test(`${path}: a callback that answers non-zero cancels before that line`, async () => {
        const wasm = await instance(path);
        const lines = [];
        const result = convert(wasm, expected('chart', 'input.ppm'), (line) => (lines.push(line), line === 5 ? 1 : 0));
        assert.equal(result.error, VICLINE_ECANCELED);
        assert.deepEqual(lines, [0, 1, 2, 3, 4, 5]);
        assert.equal(wasm.module.UTF8ToString(wasm.module._vicline_strerror(result.error)), 'cancelled');
        wasm.module.PThread?.terminateAllThreads();
    });
}

describe('the threaded module', { skip: !threaded && 'VICLINE_WASM_THREADED not given' }, () => {
    // The search's threads are the pool's workers, kept while the context
    // lives: each conversion ran on as many as were asked for, at most 15 in
    // all (the caller's among them).
    for (const threads of [1, 2, 4, 8, 15, 16]) {
        test(`with ${threads} threads every golden picture converts to its expected bytes`, async () => {
            const wasm = await instance(threaded, { viclineThreads: threads });
            try {
                assert.deepEqual(expectGolden(wasm, threads), cases.map(() => Math.min(threads, 15) - 1));
            } finally {
                wasm.module.PThread.terminateAllThreads();
            }
        });
    }

    test('with 4 threads the chart at dither strength 12 converts to the literal search\'s bytes', async () => {
        const wasm = await instance(threaded, { viclineThreads: 4 });
        try {
            expectDithered(wasm, 4);
        } finally {
            wasm.module.PThread.terminateAllThreads();
        }
    });

    test('a pool smaller than the threads asked for searches with the threads it has, exactly', async () => {
        const wasm = await instance(threaded, { viclineThreads: 3 });
        try {
            assert.deepEqual(expectGolden(wasm, 8), cases.map(() => 2));
        } finally {
            wasm.module.PThread.terminateAllThreads();
        }
    });

    test('a cancel stops a threaded conversion, and the next one is exact', async () => {
        const wasm = await instance(threaded, { viclineThreads: 4 });
        try {
            const lines = [];
            const result = convert(wasm, expected('chart', 'input.ppm'), (line) => (lines.push(line), line === 7 ? 1 : 0), 4);
            assert.equal(result.error, VICLINE_ECANCELED);
            assert.deepEqual(lines, [...Array(8).keys()]);
            assert.deepEqual(expectGolden(wasm, 4), cases.map(() => 3));
        } finally {
            wasm.module.PThread.terminateAllThreads();
        }
    });
});
