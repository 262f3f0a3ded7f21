// How fast the page converts: the SIMD128 (and plain) WebAssembly module in
// headless chromium, in the page's own conversion worker on one thread,
// against the native build (AVX2 where the processor has it) on one thread,
// on the same 88 x 400 pictures; then the threaded SIMD128 module at 1, 4 and
// all the browser's processors (at most 15) against the native build at the
// same counts. Then, in the page itself, how soon a tone change shows its
// first lines and the longest task the page's thread ran while converting. A
// benchmark, not a test: it prints figures and judges nothing.
//
//   make web && node bench/web_speed.mjs [RUNS]   (VICLINE_WEB, VICLINE_BUILD as for the tests;
//   VICLINE_BENCH_THREADS=1,2,8 for other thread counts than 1, 4 and all)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

const { launchChromium, repo } = await import('../tests/web/chromium.mjs');
const { serve } = await import(join(repo, 'web', 'serve.mjs'));
const site = resolve(process.env.VICLINE_WEB || join(repo, 'out', 'web'));
const native = resolve(process.env.VICLINE_BUILD || join(repo, 'build'));
const runs = Number(process.argv[2] || 3);
const kRaster = 88 * 400 * 3;

const pictures = [join(repo, 'samples', 'dandelion.ppm'), join(repo, 'tests', 'data', 'golden', 'chart', 'input.ppm'),
    ...readdirSync(join(repo, 'bench', 'pictures')).filter((f) => f.endsWith('.ppm')).map((f) => join(repo, 'bench', 'pictures', f))];
const stress = join(native, 'stress_pictures');
if (existsSync(stress)) pictures.push(...readdirSync(stress).filter((f) => f.endsWith('.ppm')).map((f) => join(stress, f)));

const scratch = mkdtempSync(join(tmpdir(), 'vicline-bench-'));
function nativeMs(picture, threads = 1) {
    let best = Infinity;
    const out = (f) => join(scratch, f);
    for (let i = 0; i < runs; ++i) {
        const began = process.hrtime.bigint();
        execFileSync(join(native, 'vicline'), ['-q', '--threads', String(threads), picture.replace(/\.ppm$/, ''), out('preview'),
            out('b'), out('c'), out('a'), out('s')]);
        best = Math.min(best, Number(process.hrtime.bigint() - began) / 1e6);
    }
    return best;
}

const server = await serve({ folder: site });
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium();
try {
    const page = await browser.newPage();
    await page.goto(`${origin}/`);
    await page.waitForSelector('body[data-ready]');
    // The page's conversion worker, driven directly: tone at its defaults
    // and no automatic tone, so the picture converted is the file's; with
    // `threads` (threaded module) the search's threads, which are checked.
    const time = (script, raster, threads) => page.evaluate(async (script, raster, runs, threads) => {
        const worker = new Worker('convert-worker.js');
        const next = (type) => new Promise((done) => {
            worker.onmessage = ({ data }) => { if (data.type === type) done(data); };
        });
        const ready = next('ready');
        worker.postMessage({ type: 'start', script, cancel: null, threads });
        await ready;
        let best = Infinity;
        for (let i = 0; i < runs; ++i) {
            const done = next('done');
            worker.postMessage({ type: 'convert', generation: 0, pixels: new Uint8Array(raster), threads,
                tone: { automatic: false, normalize: false, contrast: 1, brightness: 0, gamma: 1 } });
            const result = await done;
            if (threads && result.threads !== threads) throw new Error(`${threads} threads asked, ${result.threads} ran`);
            best = Math.min(best, result.encodeMs);
        }
        worker.terminate();
        return best;
    }, script, raster, runs, threads);
    console.log(`one thread, best of ${runs}; native is the whole vicline run (start, read, write)`);
    console.log('picture                 native ms   simd128 ms  ratio   plain ms  ratio');
    const sums = { native: 0, simd: 0, plain: 0 };
    for (const picture of pictures) {
        const raster = [...readFileSync(picture).subarray(-kRaster)];
        const n = nativeMs(picture), s = await time('vicline-simd.js', raster), p = await time('vicline-plain.js', raster);
        sums.native += n; sums.simd += s; sums.plain += p;
        console.log(`${basename(picture).padEnd(22)} ${n.toFixed(0).padStart(9)} ${s.toFixed(0).padStart(12)} ` +
            `${(s / n).toFixed(2).padStart(6)} ${p.toFixed(0).padStart(10)} ${(p / n).toFixed(2).padStart(6)}`);
    }
    console.log(`${'all'.padEnd(22)} ${sums.native.toFixed(0).padStart(9)} ${sums.simd.toFixed(0).padStart(12)} ` +
        `${(sums.simd / sums.native).toFixed(2).padStart(6)} ${sums.plain.toFixed(0).padStart(10)} ` +
        `${(sums.plain / sums.native).toFixed(2).padStart(6)}`);

    // Threads: the threaded module (what the isolated page runs) against
    // itself on one thread and against the native build at the same counts.
    const processors = Math.min(15, await page.evaluate(() => navigator.hardwareConcurrency));
    const asked = (process.env.VICLINE_BENCH_THREADS || `1,4,${processors}`).split(',').map(Number);
    const counts = [...new Set([1, ...asked])].filter((n) => n >= 1 && n <= processors);
    console.log(`\nthreads, best of ${runs}: the threaded SIMD128 module in chromium (${processors} processors ` +
        'offered) and native vicline --threads N; speed-up against the same build on one thread, ratio to native');
    console.log(`${'picture'.padEnd(22)} ${counts.map((n) => `${`wasm ${n}`.padStart(8)} ${'x'.padStart(5)} ` +
        `${`nat ${n}`.padStart(7)} ${'x'.padStart(5)} ${'w/n'.padStart(5)}`).join(' ')}`);
    const speedups = counts.map(() => ({ wasm: [], native: [], ratio: [] }));
    for (const picture of pictures) {
        const raster = [...readFileSync(picture).subarray(-kRaster)];
        const cells = [];
        let wasmOne = 0, nativeOne = 0;
        for (const [k, n] of counts.entries()) {
            const w = await time('vicline-threads.js', raster, n), v = nativeMs(picture, n);
            if (n === 1) [wasmOne, nativeOne] = [w, v];
            speedups[k].wasm.push(wasmOne / w);
            speedups[k].native.push(nativeOne / v);
            speedups[k].ratio.push(w / v);
            cells.push(`${w.toFixed(0).padStart(8)} ${(wasmOne / w).toFixed(2).padStart(5)} ${v.toFixed(0).padStart(7)} ` +
                `${(nativeOne / v).toFixed(2).padStart(5)} ${(w / v).toFixed(2).padStart(5)}`);
        }
        console.log(`${basename(picture).padEnd(22)} ${cells.join(' ')}`);
    }
    const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
    console.log(`${'median'.padEnd(22)} ${speedups.map((s) => `${''.padStart(8)} ${median(s.wasm).toFixed(2).padStart(5)} ` +
        `${''.padStart(7)} ${median(s.native).toFixed(2).padStart(5)} ${median(s.ratio).toFixed(2).padStart(5)}`).join(' ')}`);

    // The page as a user drives it: the sample photo, then a tone change.
    const live = await browser.newPage();
    await live.evaluateOnNewDocument(() => {
        window.longestTask = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
        }).observe({ type: 'longtask', buffered: true });
    });
    await live.goto(`${origin}/`);
    await live.waitForSelector('body[data-ready]');
    const input = await live.$('#file');
    await input.uploadFile(join(repo, 'samples', 'dandelion_photo.jpg'));
    await live.waitForSelector('body[data-settled]');
    const firstLines = await live.evaluate(() => new Promise((done) => {
        window.longestTask = 0;
        const progress = document.getElementById('progress');
        const gamma = document.getElementById('gamma');
        const began = performance.now();
        const watch = new MutationObserver(() => {
            if (Number(progress.getAttribute('value')) > 0) { watch.disconnect(); done(performance.now() - began); }
        });
        gamma.value = '1.5';
        gamma.dispatchEvent(new Event('input'));
        watch.observe(progress, { attributes: true });
    }));
    await live.waitForSelector('body[data-settled]');
    const longest = await live.evaluate(() => window.longestTask);
    console.log(`tone change to its first lines on screen: ${firstLines.toFixed(0)} ms`);
    console.log(`longest task on the page's thread while converting: ${longest.toFixed(0)} ms (0: none over 50 ms)`);
} finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
}
