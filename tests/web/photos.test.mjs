// The photo set (bench/photos, fetched by its script) through the page in
// headless chromium against the native programs, photo by photo:
//
// - the page's own preparation (its prep-worker.js, as the page starts it)
//   gives vicline-prep --tone none's input byte for byte in every fit, every
//   gravity, with a crop rectangle and with pad over a coloured background,
//   on every photo without a colour profile; on one with a profile, within
//   2 levels;
// - the page itself, the photo put in as a user does with the default
//   settings, gives the native programs' input and five outputs, and the
//   vicline-photo line it prints writes the same files.
//
// Without the set the test is skipped, saying so.
//
//   VICLINE_PHOTO_SET=build/photo-cache/photos VICLINE_WEB=out/web VICLINE_BUILD=build \
//     node --test tests/web/photos.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

const { downloads, kPhotoSuffixes, launchChromium, photoStem, repo, watchProblems } = await import('./chromium.mjs');
const { serve } = await import(join(repo, 'web', 'serve.mjs'));

const site = resolve(process.env.VICLINE_WEB || join(repo, 'out', 'web'));
const native = resolve(process.env.VICLINE_BUILD || join(repo, 'build'));
const setFolder = resolve(process.env.VICLINE_PHOTO_SET || join(native, 'photo-cache', 'photos'));
const kSettleMs = 120000;
const kOutputs = ['input.ppm', 'preview.ppm', 'bitmap.bin', 'cells.bin', 'auxreg.bin', 'screen.bin'];
// How far a photo with a colour profile may come from vicline-prep's input:
// the two builds' colour libraries round the profile's conversion apart.
const kProfileLevels = 2;

const kPadBackground = [12, 34, 200];

const photos = existsSync(setFolder) ? readdirSync(setFolder).filter((f) => /\.(jpe?g|png|webp)$/i.test(f)).sort() : [];
const missing = photos.length ? false : `photo set not found in ${setFolder}: bench/photos/fetch.sh DIR fetches it`;

const scratch = mkdtempSync(join(tmpdir(), 'vicline-photos-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const run = (program, args) => execFileSync(join(native, program), args, { stdio: ['ignore', 'pipe', 'pipe'] });

// The 88 x 400 samples of a binary PPM (after its header of four fields).
function ppmSamples(bytes) {
    let at = 0;
    for (let field = 0; field < 4; field += 1) {
        while (/\s/.test(String.fromCharCode(bytes[at]))) at += 1;
        while (!/\s/.test(String.fromCharCode(bytes[at]))) at += 1;
    }
    return bytes.subarray(at + 1);
}

// vicline-prep's options for a case of the page's options. The fit and the
// gravity are always named: the first of each menu need not be the programs'
// default (the default gravity is not the first).
function prepWords(options) {
    const words = ['--tone', 'none', '--fit', options.fitName, '--gravity', options.gravityName];
    if (options.crop) words.push('--crop', [options.crop.x, options.crop.y, options.crop.width, options.crop.height].join(','));
    const [r, g, b] = options.background;
    if (r !== 255 || g !== 255 || b !== 255) words.push('--background', `${r},${g},${b}`);
    return words;
}

function nativeInput(photo, options, name) {
    const out = join(scratch, name);
    run('vicline-prep', [...prepWords(options), photo, out]);
    return ppmSamples(readFileSync(`${out}.ppm`));
}

// The cases for one photo, upright width x height, with the fits' and the
// gravities' names by value as the page's menus give them: crop and pad in
// every gravity (pad over a coloured background), every other fit, and a
// crop rectangle (the middle of the photo, off its centre) with crop, pad
// and the first smart gravity.
function cases(names, width, height) {
    const base = { aspectWidth: 2, aspectHeight: 1, crop: null, background: [255, 255, 255], maxPixels: 100000000,
        fit: 0, fitName: names.fits[0], gravity: 0, gravityName: names.gravities[0] };
    const pad = { fit: 1, fitName: names.fits[1], background: kPadBackground };
    const list = [];
    for (const [gravity, gravityName] of names.gravities.entries()) {
        list.push({ ...base, gravity, gravityName });
        list.push({ ...base, ...pad, gravity, gravityName });
    }
    for (const [fit, fitName] of names.fits.entries()) if (fit > 1) list.push({ ...base, fit, fitName });
    const crop = { x: Math.floor(width / 5), y: Math.floor(height / 7), width: Math.floor(width / 2),
        height: Math.floor(height / 3) };
    const smart = names.gravities.indexOf('entropy');
    list.push({ ...base, crop }, { ...base, ...pad, crop }, { ...base, crop, gravity: smart, gravityName: 'entropy' });
    return list;
}

let server, browser, origin;

before(async () => {
    if (missing) return;
    server = await serve({ folder: site });
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await launchChromium();
});

after(async () => {
    await browser?.close();
    await new Promise((done) => (server ? server.close(done) : done()));
});

// A page of the site, held to no console error and no request off its
// origin.
async function withPage(body) {
    const page = await browser.newPage();
    const problems = watchProblems(page, origin);
    await page.goto(`${origin}/`);
    await page.waitForSelector('body[data-ready]', { timeout: kSettleMs });
    try {
        await body(page);
    } finally {
        await page.close();
    }
    assert.deepEqual(problems, []);
}

// The page's preparation worker, started as the page starts it (with the
// SIMD128 module, which chromium runs), in the page.
async function startPrep(page) {
    await page.evaluate(async () => {
        const worker = new Worker('prep-worker.js');
        await new Promise((done, fail) => {
            worker.onmessage = ({ data }) => (data.type === 'ready' ? done() : fail(new Error(data.message)));
            worker.onerror = (e) => fail(new Error(e.message));
            worker.postMessage({ type: 'start', vicline: 'vicline-simd.js' });
        });
        let id = 0;
        window.prepareOnPage = (b64, options) => new Promise((done) => {
            id += 1;
            const mine = id;
            worker.onmessage = ({ data }) => {
                if (data.id !== mine) return;
                let text = '';
                for (let i = 0; data.pixels && i < data.pixels.length; i += 0x8000)
                    text += String.fromCharCode(...data.pixels.subarray(i, i + 0x8000));
                done(data.type === 'prepared' ? { pixels: btoa(text),
                    uprightWidth: data.uprightWidth, uprightHeight: data.uprightHeight } : { refused: data.message });
            };
            worker.postMessage({ type: 'prepare', id: mine, bytes: Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)),
                options });
        });
    });
}

async function prepareOnPage(page, bytes, options, what) {
    const got = await page.evaluate((b64, o) => window.prepareOnPage(b64, o), bytes.toString('base64'), options);
    assert.ok(!got.refused, `${what}: the page refused it: ${got.refused}`);
    return { ...got, pixels: Buffer.from(got.pixels, 'base64') };
}

// The largest difference between two runs of samples.
function mostApart(a, b) {
    assert.equal(a.length, b.length);
    let most = 0;
    for (let i = 0; i < a.length; ++i) most = Math.max(most, Math.abs(a[i] - b[i]));
    return most;
}

function hasProfile(photo) {
    try {
        execFileSync('vipsheader', ['-f', 'icc-profile-data', photo], { stdio: 'ignore' });
        return true;
    } catch {
        return false;
    }
}

// The vicline-photo line the page prints, run as it stands.
function photoLineFiles(line, photo, name) {
    const words = [...line.matchAll(/'((?:[^']|'\\'')*)'|(\S+)/g)].map((m) => (m[1] !== undefined ?
        m[1].replace(/'\\''/g, "'") : m[2]));
    assert.equal(words[0], 'vicline-photo', line);
    assert.equal(words.at(-1), basename(photo), line);
    const out = join(scratch, `${name}-photo`);
    mkdirSync(out, { recursive: true });
    run('vicline-photo', ['-q', '-o', out, ...words.slice(1, -1), photo]);
    return (file) => readFileSync(join(out, photoStem(photo) + kPhotoSuffixes[file]));
}

describe('the photo set in chromium', { skip: missing }, () => {
    test('the page\'s preparation gives vicline-prep\'s input on every photo in every fit, gravity, crop and pad', async () => {
        await withPage(async (page) => {
            // The menus' words before the colon are the names vicline-prep takes.
            const menu = (id) => page.$$eval(`#${id} option`, (options) => options.map((o) =>
                [Number(o.value), o.textContent.split(':')[0].trim()]).sort((a, b) => a[0] - b[0]).map(([, n]) => n));
            const names = { fits: await menu('fit'), gravities: await menu('gravity') };
            assert.ok(names.fits.length >= 3 && names.gravities.includes('entropy'), JSON.stringify(names));
            await startPrep(page);
            for (const photo of photos) {
                const path = join(setFolder, photo), bytes = readFileSync(path), profile = hasProfile(path);
                const first = await prepareOnPage(page, bytes, cases(names, 1, 1)[0], photo);
                for (const [index, options] of cases(names, first.uprightWidth, first.uprightHeight).entries()) {
                    const what = `${photo}: ${prepWords(options).join(' ')}`;
                    const got = await prepareOnPage(page, bytes, options, what);
                    const want = nativeInput(path, options, `${photo}-${index}`);
                    if (profile) assert.ok(mostApart(got.pixels, want) <= kProfileLevels, `${what}: beyond ${kProfileLevels} levels`);
                    else assert.ok(got.pixels.equals(want), `${what}: ${mostApart(got.pixels, want)} levels apart`);
                }
            }
        });
    });

    test('each photo without a profile put in the page gives the native programs\' files, and so does the line it prints', async () => {
        await withPage(async (page) => {
            for (const photo of photos.filter((p) => !hasProfile(join(setFolder, p)))) {
                const path = join(setFolder, photo);
                await (await page.$('#file')).uploadFile(path);
                await page.waitForSelector('body[data-settled]', { timeout: kSettleMs });
                assert.equal(await page.$eval('body', (b) => b.dataset.settled), 'done', photo);
                const got = await downloads(page, path);
                const out = join(scratch, `${photo}-native`);
                mkdirSync(out, { recursive: true });
                run('vicline-prep', [path, join(out, 'input')]);
                run('vicline', ['-q', join(out, 'input'), join(out, 'preview'), ...kOutputs.slice(2).map((f) => join(out, f))]);
                for (const file of kOutputs)
                    assert.ok(got[file].equals(readFileSync(join(out, file))), `${photo}: ${file} differs from the native programs'`);
                const line = (await page.$eval('#command', (c) => c.textContent)).split('\n')[0];
                const written = photoLineFiles(line, path, photo);
                for (const file of kOutputs) assert.ok(got[file].equals(written(file)), `${photo}: ${file} differs from ${line}'s`);
            }
        });
    });
});
