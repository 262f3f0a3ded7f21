// The web page in a real browser (Debian's chromium, headless, driven by
// puppeteer-core): photos go in through the file input, controls are moved
// as a user moves them, and every download is held to what the native
// programs (vicline-prep, vicline, vicline-view) make of the same photo with
// the same settings. No console error and no request off the page's origin
// may happen; screenshots go to the build folder.
//
//   VICLINE_WEB=out/web VICLINE_BUILD=build VICLINE_WEB_SHOTS=build/web-shots \
//     node --test tests/web/page.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

const { downloads, kPhotoSuffixes, launchChromium, photoStem, repo, watchProblems, webRequire } =
    await import('./chromium.mjs');
const { unzipSync } = webRequire('fflate');
const { serve } = await import(join(repo, 'web', 'serve.mjs'));

const site = resolve(process.env.VICLINE_WEB || join(repo, 'out', 'web'));
const native = resolve(process.env.VICLINE_BUILD || join(repo, 'build'));
const shots = resolve(process.env.VICLINE_WEB_SHOTS || join(native, 'web-shots'));
const samplePhoto = join(repo, 'samples', 'dandelion_photo.jpg');
const kSettleMs = 120000;
const kOutputs = ['input.ppm', 'preview.ppm', 'bitmap.bin', 'cells.bin', 'auxreg.bin', 'screen.bin'];

const scratch = mkdtempSync(join(tmpdir(), 'vicline-web-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// The native programs' outputs for `photo` with vicline-prep's `options`
// (and vicline-view's --no-swatches, and its --pixel-aspect with the prep's),
// and `converting` for vicline and vicline-view (a palette), and `dither`
// for vicline alone (a strength).
function nativeRun(photo, options, name, converting = [], dither = []) {
    const out = join(scratch, name);
    mkdirSync(out, { recursive: true });
    const run = (program, args) => execFileSync(join(native, program), args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const aspect = options.indexOf('--pixel-aspect');
    const view = [...(aspect >= 0 ? options.slice(aspect, aspect + 2) : []), ...options.filter((o) => o === '--no-swatches')];
    run('vicline-prep', [...options.filter((o) => o !== '--no-swatches'), photo, join(out, 'input')]);
    run('vicline', ['-q', ...dither, ...converting, join(out, 'input'), join(out, 'preview'),
        ...kOutputs.slice(2).map((f) => join(out, f))]);
    run('vicline-view', [...view, ...converting, ...kOutputs.slice(2).map((f) => join(out, f)), join(out, 'view')]);
    return (file) => readFileSync(join(out, file));
}

// vicline-prep's input.ppm for `photo` with `options`.
function nativePrep(photo, options, name) {
    const out = join(scratch, `${name}.ppm`);
    execFileSync(join(native, 'vicline-prep'), [...options, photo, out], { stdio: ['ignore', 'pipe', 'pipe'] });
    return readFileSync(out);
}

// The most two pictures of the same size differ by in one sample.
function largestDifference(got, want) {
    assert.equal(got.length, want.length);
    let most = 0;
    for (let i = 0; i < got.length; ++i) most = Math.max(most, Math.abs(got[i] - want[i]));
    return most;
}

// vicline on the page's own input.ppm: the five outputs must always agree.
function nativeOnInput(input, name, converting = [], dither = []) {
    const out = join(scratch, `${name}-own`);
    mkdirSync(out, { recursive: true });
    writeFileSync(join(out, 'input.ppm'), input);
    execFileSync(join(native, 'vicline'), ['-q', ...dither, ...converting, join(out, 'input'), join(out, 'preview'),
        ...kOutputs.slice(2).map((f) => join(out, f))]);
    return (file) => readFileSync(join(out, file));
}

// Pictures made at test time with libvips (wasm-vips under node): a JPEG
// whose EXIF orientation turns it a quarter, and a PNG with alpha.
async function makeFixtures() {
    const Vips = (await import(join(repo, 'web', 'node_modules', 'wasm-vips', 'lib', 'vips-node.mjs'))).default;
    const vips = await Vips({ dynamicLibraries: [] });
    const photo = vips.Image.newFromBuffer(readFileSync(samplePhoto)).resize(0.25);
    const turned = photo.rot('d270').copy();
    turned.setInt('orientation', 6);
    const files = { turned: join(scratch, 'turned.jpg'), alpha: join(scratch, 'alpha.png'), text: join(scratch, 'notes.jpg') };
    writeFileSync(files.turned, turned.writeToBuffer('.jpg', { Q: 90, keep: 'exif' }));
    const small = photo.resize(0.3);
    const ramp = vips.Image.xyz(small.width, small.height).extractBand(0).linear(255 / small.width, 0).cast('uchar');
    writeFileSync(files.alpha, small.bandjoin(ramp).writeToBuffer('.png'));
    files.tall = join(scratch, 'tall.png');
    writeFileSync(files.tall, small.rot('d90').extractArea(0, 0, 150, small.width).writeToBuffer('.png'));
    writeFileSync(files.text, 'not a picture at all\n');
    // Display P3 and CMYK, each with its profile embedded.
    files.p3 = join(scratch, 'p3.jpg');
    writeFileSync(files.p3, photo.iccTransform('p3', { input_profile: 'srgb' }).writeToBuffer('.jpg', { Q: 92 }));
    files.cmyk = join(scratch, 'cmyk.jpg');
    writeFileSync(files.cmyk, photo.iccTransform('cmyk', { input_profile: 'srgb' }).writeToBuffer('.jpg', { Q: 92 }));
    // CMYK with alpha: five bands, the most a photo may have.
    files.cmykAlpha = join(scratch, 'cmyk-alpha.tif');
    const cmyk = small.iccTransform('cmyk', { input_profile: 'srgb' });
    writeFileSync(files.cmykAlpha, cmyk.bandjoin(ramp).copy({ interpretation: 'cmyk' }).writeToBuffer('.tif'));
    // A greymap header claiming 200 million pixels, and a sparse file larger
    // than the page reads.
    files.huge = join(scratch, 'huge.pgm');
    writeFileSync(files.huge, 'P5\n20000 10000\n255\n');
    files.large = join(scratch, 'large.jpg');
    writeFileSync(files.large, '');
    truncateSync(files.large, 257 * 1024 * 1024);
    // The portrait fixture at the right of a wider picture of grey noise:
    // a face well off the centre.
    files.face = join(scratch, 'face.png');
    const portrait = vips.Image.newFromFile(join(repo, 'tests', 'data', 'subject', 'astronaut_160.pgm'));
    const noise = vips.Image.gaussnoise(480, 160, { mean: 128, sigma: 20 }).cast('uchar');
    writeFileSync(files.face, noise.insert(portrait, 320, 0).writeToBuffer('.png'));
    Object.assign(files, hostileFiles(vips));
    vips.shutdown?.();
    return files;
}

const le16 = (v) => Buffer.from([v & 0xff, v >> 8 & 0xff]);
const le32 = (v) => Buffer.from([v & 0xff, v >> 8 & 0xff, v >> 16 & 0xff, v >>> 24]);

// Small files that vicline-prep refuses from their headers, as the bench's
// hostile photos are made: a GIF of one pixel's data in a 10000 x 10000
// frame, an interlaced PNG header of 7000 x 7000, a lossless WebP canvas of
// 10000 x 10000, a progressive JPEG whose
// last scan is given 100 more times, a PNG of 1 x 20000, a greymap of
// maximum value 0.
function hostileFiles(vips) {
    const files = {};
    const put = (name, bytes) => { files[name] = join(scratch, name); writeFileSync(files[name], bytes); };
    put('bomb.gif', Buffer.concat([Buffer.from('GIF89a'), le16(10000), le16(10000), Buffer.from([0x80, 0, 0, 0, 0, 0, 255, 255, 255]),
        Buffer.from(','), le16(0), le16(0), le16(10000), le16(10000), Buffer.from([0, 2, 2, 0x44, 1, 0]), Buffer.from(';')]));
    const lossless = Buffer.concat([Buffer.from([0x2f]), le32(9999 | 9999 << 14), Buffer.alloc(16)]);
    put('bomb.webp', Buffer.concat([Buffer.from('RIFF'), le32(12 + lossless.length), Buffer.from('WEBPVP8L'),
        le32(lossless.length), lossless]));
    const progressive = Buffer.from(vips.Image.black(64, 64, { bands: 3 }).writeToBuffer('.jpg', { interlace: true, Q: 20 }));
    const last = progressive.lastIndexOf(Buffer.from([0xff, 0xda])), end = progressive.lastIndexOf(Buffer.from([0xff, 0xd9]));
    const scan = progressive.subarray(last, end);
    put('scans.jpg', Buffer.concat([progressive.subarray(0, end), ...Array(100).fill(scan), Buffer.from([0xff, 0xd9])]));
    put('thin.png', Buffer.from(vips.Image.black(1, 20000).writeToBuffer('.png')));
    // An interlaced 16-bit RGB PNG header of 7000 x 7000 over two bytes' data.
    const pngChunk = (type, data) => {
        const body = Buffer.concat([Buffer.from(type), data]);
        return Buffer.concat([be32(data.length), body, be32(crc32(body))]);
    };
    const header = Buffer.concat([be32(7000), be32(7000), Buffer.from([16, 2, 0, 0, 1])]);
    put('bomb.png', Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header),
        pngChunk('IDAT', Buffer.from([0x78, 0x9c, 0x63, 0x60, 0, 0, 0, 2, 0, 1])), pngChunk('IEND', Buffer.alloc(0))]));
    put('zero.pgm', Buffer.concat([Buffer.from('P5\n2 2\n0\n'), Buffer.alloc(4)]));
    // A progressive JPEG too large to decode whose EXIF orientation turns it
    // a quarter: the part used is counted in the file's own orientation.
    const large = vips.Image.black(8000, 3500, { bands: 3 }).copy();
    large.setInt('orientation', 6);
    put('turned-large.jpg', Buffer.from(large.writeToBuffer('.jpg', { interlace: true, Q: 20, keep: 'exif' })));
    // A GIF cut short inside its header, and a greymap of width 0.
    const gif = Buffer.from(vips.Image.xyz(300, 300).extractBand(0).cast('uchar').colourspace('srgb').writeToBuffer('.gif'));
    put('cut.gif', gif.subarray(0, Math.floor(gif.length * 0.6)));
    put('narrow.pgm', Buffer.concat([Buffer.from('P5\n0 2\n255\n'), Buffer.alloc(2)]));
    // A tiled deflate TIFF with bytes of its first tiles' data flipped, and
    // the same TIFF whole with a tag no reader knows.
    const tiff = Buffer.from(vips.Image.xyz(300, 300).extractBand(0).cast('uchar')
        .writeToBuffer('.tif', { compression: 'deflate', tile: true }));
    const damaged = Buffer.from(tiff);
    for (let i = 1000; i < 1030; i += 1) damaged[i] ^= 0x24;
    put('damaged.tif', damaged);
    put('tag.tif', tiffWithUnknownTag(tiff));
    put('cut.tif', tiff.subarray(0, Math.floor(tiff.length / 2)));
    // Linear-light floating-point TIFFs of 0.5 with one sample NaN, infinite, or 0.5 too.
    for (const [name, odd] of [['nan.tif', NaN], ['infinite.tif', -Infinity], ['finite.tif', 0.5]]) {
        const samples = new Float32Array(64 * 48 * 3).fill(0.5);
        samples[samples.length / 2] = odd;
        const image = vips.Image.newFromMemory(samples, 64, 48, 3, 'float').copy({ interpretation: 'scrgb' });
        put(name, Buffer.from(image.writeToBuffer('.tif')));
    }
    // A PNG with a text chunk whose checksum is wrong.
    const png = Buffer.from(vips.Image.xyz(300, 300).extractBand(0).cast('uchar').writeToBuffer('.png'));
    const text = Buffer.from('tEXtComment\0hello', 'latin1');
    const chunk = Buffer.concat([be32(text.length - 4), text, be32(crc32(text) ^ 1)]);
    const kAfterHeader = 8 + 25;  // signature, IHDR chunk
    put('checksum.png', Buffer.concat([png.subarray(0, kAfterHeader), chunk, png.subarray(kAfterHeader)]));
    return files;
}

const be32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32BE(v >>> 0); return b; };
const kCrcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
// PNG's CRC-32 of the bytes.
function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = kCrcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// The little-endian TIFF with one more entry in its first directory, a tag
// no reader knows (65000, one SHORT), the directory rewritten at the end.
function tiffWithUnknownTag(tiff) {
    const directory = tiff.readUInt32LE(4), entries = tiff.readUInt16LE(directory);
    const fields = tiff.subarray(directory + 2, directory + 2 + 12 * entries);
    const next = tiff.subarray(directory + 2 + 12 * entries, directory + 6 + 12 * entries);
    const body = tiff.length % 2 ? Buffer.concat([tiff, Buffer.alloc(1)]) : Buffer.from(tiff);
    const out = Buffer.concat([body, le16(entries + 1), fields, le16(65000), le16(3), le32(1), le32(7), next]);
    le32(body.length).copy(out, 4);
    return out;
}

// vicline-prep's one line for a photo it refuses, as the page words it:
// without the program's name and the photo's folder.
function nativeRefusal(photo) {
    try {
        execFileSync(join(native, 'vicline-prep'), [photo, join(scratch, 'refused')], { stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
        assert.equal(e.status, 1, String(e.stderr));
        return String(e.stderr).trim().replace(`vicline-prep: ${scratch}/`, '');
    }
    assert.fail(`vicline-prep took ${photo}`);
}

let server, browser, origin, fixtures;

before(async () => {
    fixtures = await makeFixtures();
    server = await serve({ folder: site });
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await launchChromium();
    mkdirSync(shots, { recursive: true });
});

after(async () => {
    await browser?.close();
    await new Promise((done) => (server ? server.close(done) : done()));
});

// A page at `address`, with its console errors and off-origin requests kept.
async function open(address, expectOrigin = origin, setUp = async () => {}) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    await setUp(page);
    const problems = watchProblems(page, expectOrigin);
    await page.goto(address);
    await page.waitForSelector('body[data-ready]', { timeout: kSettleMs });
    return { page, problems };
}

// Runs `body` on a new page at `path` of `address`, and then holds the page
// to no console error and no request off its origin.
async function onPage(path, body, address = origin, setUp = undefined) {
    const { page, problems } = await open(`${address}${path}`, address, setUp);
    try {
        await body(page);
    } finally {
        await page.close();
    }
    assert.deepEqual(problems, []);
}

// Waits until the page has done what the last action asked for.
async function settled(page) {
    await page.waitForSelector('body[data-settled]', { timeout: kSettleMs });
    return page.$eval('body', (b) => b.dataset.settled);
}

async function putPhoto(page, file) {
    const input = await page.$('#file');
    await input.uploadFile(file);
    return settled(page);
}

const statusDetail = (page) => page.$eval('#status-detail', (d) => d.textContent);
const statusText = (page) => page.$eval('#status-text', (d) => d.textContent);

// The pixels of a PNG, through libvips.
let pngVips = null;
async function pngPixels(bytes) {
    pngVips ||= await (await import(join(repo, 'web', 'node_modules', 'wasm-vips', 'lib', 'vips-node.mjs'))).default({
        dynamicLibraries: [] });
    const image = pngVips.Image.newFromBuffer(bytes);
    const rgb = image.bands === 4 ? image.extractBand(0, { n: 3 }) : image;
    return { width: image.width, height: image.height, bands: image.bands, pixels: Buffer.from(rgb.writeToMemory()) };
}

// The page's downloads against the native programs' outputs; vicline-prep
// takes `options`, vicline and vicline-view `converting`, vicline `dither`.
async function expectNative(page, photo, options, name, converting = [], dither = []) {
    const got = await downloads(page, photo);
    const want = nativeRun(photo, options, name, converting, dither);
    for (const file of kOutputs) assert.ok(got[file].equals(want(file)), `${name}: ${file} differs from the native programs'`);
    const own = nativeOnInput(got['input.ppm'], name, converting, dither);
    for (const file of kOutputs.slice(1)) assert.ok(got[file].equals(own(file)), `${name}: ${file} differs from vicline's on the page's input`);
    assert.ok(got['view.png'].equals(want('view.png')), `${name}: the PNG differs from vicline-view's`);
    const inside = unzipSync(got.archive), stem = photoStem(photo);
    assert.deepEqual(Object.keys(inside).sort(), Object.values(kPhotoSuffixes).map((s) => stem + s).sort(), `${name}: archive`);
    for (const [file, suffix] of Object.entries(kPhotoSuffixes))
        assert.ok(Buffer.from(inside[stem + suffix]).equals(got[file]), `${name}: ${file} in the archive`);
    return got;
}

// The page's vicline-photo line, run as it stands on the same photo, writes
// what the page gave for download.
async function expectCommandReproduces(page, photo, got, name) {
    const line = (await page.$eval('#command', (c) => c.textContent)).split('\n')[0];
    // Shell words: the page quotes with single quotes where a word needs it.
    const words = [...line.matchAll(/'((?:[^']|'\\'')*)'|(\S+)/g)].map((m) => (m[1] !== undefined ?
        m[1].replace(/'\\''/g, "'") : m[2]));
    assert.equal(words[0], 'vicline-photo', `${name}: ${line}`);
    assert.equal(words.at(-1), basename(photo), `${name}: ${line}`);
    const out = join(scratch, `${name}-photo`);
    mkdirSync(out, { recursive: true });
    execFileSync(join(native, 'vicline-photo'), ['-q', '-o', out, ...words.slice(1, -1), photo]);
    // It writes the downloads, by their names, and nothing else.
    const stem = photoStem(photo);
    assert.deepEqual(readdirSync(out).sort(), Object.values(kPhotoSuffixes).map((s) => stem + s).sort(), `${name}: ${line}`);
    for (const [file, suffix] of Object.entries(kPhotoSuffixes))
        assert.ok(got[file].equals(readFileSync(join(out, stem + suffix))), `${name}: ${file} differs from ${line}'s ${stem}${suffix}`);
}

// With no crop typed in, the crop fields show the rectangle that the default
// fit (crop) and gravity (subject) took: the frame's proportions, where
// vicline-prep --print-crop puts it.
async function expectCropShown(page, photo) {
    const shown = await page.$$eval(['#crop-x', '#crop-y', '#crop-w', '#crop-h'].join(','),
        (inputs) => inputs.map((i) => [i.value, i.placeholder]));
    assert.ok(shown.every(([value]) => value === ''), 'no crop was typed in');
    const [x, y, width, height] = shown.map(([, placeholder]) => Number(placeholder));
    await pngPixels(readFileSync(samplePhoto));  // starts libvips
    const whole = pngVips.Image.newFromBuffer(readFileSync(photo));
    const frameAspect = (88 * 2) / 400;  // 88 x 400 pixels twice as wide as tall
    assert.ok([x, y, width, height].every(Number.isInteger) && width > 0 && height > 0, `crop shown: ${shown}`);
    assert.ok(x + width <= whole.width && y + height <= whole.height, `crop ${shown} inside ${whole.width} x ${whole.height}`);
    assert.ok(Math.abs(width / height - frameAspect) < 0.01, `crop ${width} x ${height} at the frame's proportions`);
    const printed = execFileSync(join(native, 'vicline-prep'), ['--print-crop', photo, join(scratch, 'crop-shown')]).toString();
    assert.equal(printed, `${photo}: --crop ${x},${y},${width},${height}\n`);
}

// The module the page converted with, and the threads its last conversion
// searched with (the caller's among them). Isolated, the page takes the
// threaded module and as many threads as the browser has processors, at
// most 6 (beyond, chromium's threads gained little or lost).
async function converterUsed(page) {
    return page.evaluate(() => ({ script: document.body.dataset.converter, threads: Number(document.body.dataset.threads),
        processors: navigator.hardwareConcurrency }));
}

async function expectThreaded(page) {
    const used = await converterUsed(page);
    assert.deepEqual(used, { script: 'vicline-threads.js', threads: Math.min(6, used.processors),
        processors: used.processors });
}

async function screenshot(page, name, width) {
    await page.bringToFront();
    await page.setViewport({ width, height: 900 });
    await page.screenshot({ path: join(shots, `${name}-${width}.png`), fullPage: true });
}

describe('the page in chromium', () => {
    test('the sample photo gives the native programs\' bytes, and again after a tone slider moves', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            await expectThreaded(page);
            await expectNative(page, samplePhoto, [], 'sample');
            await expectCropShown(page, samplePhoto);
            assert.match(await page.$eval('#command', (c) => c.textContent), /^vicline-photo dandelion_photo\.jpg\n/);
            // Ten presses, each a new conversion that stops the one under way.
            await page.focus('#gamma');
            for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowRight');
            assert.equal(await page.$eval('#gamma', (g) => g.value), '1.5');
            assert.equal(await settled(page), 'done');
            await expectThreaded(page);
            await expectCommandReproduces(page, samplePhoto,
            await expectNative(page, samplePhoto, ['--tone', 'auto', '--gamma', '1.5'], 'sample-gamma'), 'sample-gamma');
            assert.match(await page.$eval('#command', (c) => c.textContent), /vicline-photo --tone auto --gamma 1\.5 dandelion_photo\.jpg/);
            await screenshot(page, 'sample', 1280);
            await screenshot(page, 'sample', 360);
            const wide = await page.evaluate(() => document.documentElement.scrollWidth);
            assert.ok(wide <= 360, `the page is ${wide} px wide at 360`);
        });
    });

    test('framing by numbers and menus, on a turned JPEG, in the plain build', async () => {
        await onPage('/?wasm=plain', async (page) => {
            assert.match(await page.$eval('#engine', (s) => s.textContent), /plain WebAssembly/);
            assert.equal(await putPhoto(page, fixtures.turned), 'done');
            assert.deepEqual(await converterUsed(page), { ...await converterUsed(page), script: 'vicline-plain.js', threads: 1 });
            await expectNative(page, fixtures.turned, [], 'turned');
            await page.select('#fit', '1');
            await settled(page);
            await page.select('#gravity', '3');
            await settled(page);
            for (const [id, value] of [['#crop-x', '40'], ['#crop-y', '100'], ['#crop-w', '400'], ['#crop-h', '300']]) {
                await page.$eval(id, (input, v) => { input.value = v; }, value);
            }
            await page.$eval('#crop-h', (input) => input.dispatchEvent(new Event('change')));
            assert.equal(await settled(page), 'done');
            await expectNative(page, fixtures.turned, ['--fit', 'pad', '--gravity', 'south', '--crop', '40,100,400,300'],
                'turned-framed');
        });
    });

    test('every compass gravity, cropped and padded, places the photo as vicline-prep does, and a pixel aspect of 3:1 is printed as it converts', async () => {
        await onPage('/', async (page) => {
            // The gravities' names as the menu shows them, by value.
            const gravities = Object.fromEntries(await page.$$eval('#gravity option',
                (options) => options.map((o) => [o.value, o.textContent.split(':')[0]])));
            // A wide photo and a tall one: cropped, the gravity places the
            // part across the wide one and down the tall one; padded, the
            // other way. The page resamples with its own build of the image
            // library, a level away at a few samples from some places.
            for (const [shape, photo] of [['wide', fixtures.alpha], ['tall', fixtures.tall]]) {
                assert.equal(await putPhoto(page, photo), 'done');
                for (const [fit, fitName] of [['0', 'crop'], ['1', 'pad']]) {
                    await page.select('#fit', fit);
                    await settled(page);
                    for (let gravity = 1; gravity <= 8; ++gravity) {
                        await page.select('#gravity', String(gravity));
                        assert.equal(await settled(page), 'done');
                        const name = `${shape}-${fitName}-${gravities[gravity]}`;
                        const want = nativePrep(photo, ['--fit', fitName, '--gravity', gravities[gravity]], name);
                        const most = largestDifference((await downloads(page, photo))['input.ppm'], want);
                        assert.ok(most <= 2, `${name}: a sample ${most} levels from vicline-prep's`);
                        assert.match(await page.$eval('#command', (c) => c.textContent),
                            new RegExp(`--gravity ${gravities[gravity]} `), name);
                    }
                }
            }
            assert.equal(await putPhoto(page, fixtures.alpha), 'done');
            await page.select('#fit', '0');
            await page.select('#gravity', '0');
            await settled(page);
            await page.$eval('#aspect-w', (input) => { input.value = '3'; input.dispatchEvent(new Event('change')); });
            assert.equal(await settled(page), 'done');
            const got = await downloads(page, fixtures.alpha);
            assert.ok(got['input.ppm'].equals(nativePrep(fixtures.alpha, ['--pixel-aspect', '3:1'], 'aspect-3')));
            await expectCommandReproduces(page, fixtures.alpha, got, 'aspect-3');
            assert.match(await page.$eval('#command', (c) => c.textContent), /\nvicline-view --pixel-aspect 3:1 alpha\.bitmap\.bin/);
        });
    });

    test('the tone read-out says the tone in effect: its figures given to vicline-prep by hand make the same input', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, fixtures.alpha), 'done');
            const readout = () => page.$eval('#tone-chosen', (p) => p.textContent);
            const chose = (await readout()).match(/^In effect: contrast 1, brightness 0, gamma 1; then the automatic setting, gamma ([\d.]+) and contrast ([\d.]+)\.$/);
            assert.ok(chose, await readout());
            const byHand = nativePrep(fixtures.alpha, ['--tone', 'none', '--gamma', chose[1], '--contrast', chose[2]], 'readout');
            assert.ok((await downloads(page, fixtures.alpha))['input.ppm'].equals(byHand), `${await readout()}: not the tone in effect`);
            // A control set by hand goes first, and the read-out says so.
            await page.focus('#contrast');
            for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowRight');
            assert.equal(await settled(page), 'done');
            assert.match(await readout(), /^In effect: contrast 1\.2, brightness 0, gamma 1; then the automatic setting, gamma [\d.]+ and contrast [\d.]+\.$/);
            await page.click('#auto-tone');
            assert.equal(await settled(page), 'done');
            assert.equal(await readout(), 'In effect: contrast 1.2, brightness 0, gamma 1 (no automatic setting).');
        });
    });

    test('the keyboard moves the crop over the photo, and the numbers follow', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            await page.focus('#frame-view');
            await page.keyboard.press('ArrowLeft');
            await page.keyboard.press('+');
            assert.equal(await settled(page), 'done');
            const crop = await page.$$eval('.rect input', (inputs) => inputs.map((i) => i.value).join(','));
            assert.match(crop, /^\d+,\d+,\d+,\d+$/);
            const [x, , w, h] = crop.split(',').map(Number);
            assert.ok(x < (5312 - w) / 2, `moved left: ${crop}`);
            assert.ok(h < 2988, `zoomed in: ${crop}`);
            await expectNative(page, samplePhoto, ['--crop', crop], 'sample-moved');
            // Dragged with the mouse: the crop follows the pointer.
            const box = await (await page.$('#frame-view')).boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
            await page.mouse.move(box.x + box.width / 2 + box.width / 10, box.y + box.height / 2, { steps: 4 });
            await page.mouse.up();
            assert.equal(await settled(page), 'done');
            const dragged = await page.$$eval('.rect input', (inputs) => inputs.map((i) => Number(i.value)));
            assert.ok(dragged[0] > x + 5312 / 20, `dragged right by about a tenth: ${crop} to ${dragged}`);
            assert.equal(dragged[2], w);
            await expectNative(page, samplePhoto, ['--crop', dragged.join(',')], 'sample-dragged');
        });
    });

    test('two fingers spread over the photo zoom the crop in', async () => {
        await onPage('/', async (page) => {
            await page.setViewport({ width: 1280, height: 900, hasTouch: true });
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            const box = await (await page.$('#frame-view')).boundingBox();
            const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
            const touch = await page.createCDPSession();
            const fingers = (d) => [{ x: cx - d, y: cy, id: 1 }, { x: cx + d, y: cy, id: 2 }];
            await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(20) });
            for (const d of [30, 40, 50, 60]) await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
            await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
            assert.equal(await settled(page), 'done');
            const crop = await page.$$eval('.rect input', (inputs) => inputs.map((i) => Number(i.value)));
            // Spread to three times the distance: the crop a third of the photo's height, about.
            assert.ok(crop[3] > 2988 / 3 - 30 && crop[3] < 2988 / 3 + 30, `pinched crop ${crop}`);
            await expectNative(page, samplePhoto, ['--crop', crop.join(',')], 'pinched');
        });
    });

    test('a photo dropped or pasted is taken as one chosen, and the attention crop is vicline-prep\'s', async () => {
        await onPage('/', async (page) => {
            // The photo as a File in the page, handed over as a drop and as a paste.
            const hand = (how) => page.evaluate(async (how, b64) => {
                const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
                const data = new DataTransfer();
                data.items.add(new File([bytes], 'dandelion_photo.jpg', { type: 'image/jpeg' }));
                const event = how === 'drop' ? new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true })
                    : new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
                document.body.dispatchEvent(event);
            }, how, readFileSync(samplePhoto).toString('base64'));
            await hand('drop');
            assert.equal(await settled(page), 'done');
            await expectNative(page, samplePhoto, [], 'dropped');
            await page.select('#gravity', '10');
            assert.equal(await settled(page), 'done');
            await hand('paste');
            assert.equal(await settled(page), 'done');
            await expectNative(page, samplePhoto, ['--gravity', 'attention'], 'pasted-attention');
        });
    });

    test('the subject gravity\'s crop and bytes are vicline-prep\'s, on a face off the centre and on the sample', async () => {
        await onPage('/', async (page) => {
            const subject = await page.$$eval('#gravity option', (options) =>
                options.find((o) => o.textContent.startsWith('subject')).value);
            for (const [name, photo] of [['subject-face', fixtures.face], ['subject-sample', samplePhoto]]) {
                assert.equal(await putPhoto(page, photo), 'done');
                await page.select('#gravity', subject);
                assert.equal(await settled(page), 'done');
                await expectNative(page, photo, ['--gravity', 'subject'], name);
                const shown = await page.$$eval(['#crop-x', '#crop-y', '#crop-w', '#crop-h'].join(','),
                    (inputs) => inputs.map((i) => i.placeholder).join(','));
                const printed = execFileSync(join(native, 'vicline-prep'),
                    ['--print-crop', '--gravity', 'subject', photo, join(scratch, `${name}-printed`)]).toString();
                assert.equal(printed, `${photo}: --crop ${shown}\n`, name);
                // The face, in the portrait's columns 44 to 98 set at 320, is in the frame.
                if (name === 'subject-face') {
                    const [x, , width] = shown.split(',').map(Number);
                    assert.ok(x <= 320 + 44 && x + width >= 320 + 98, `${name}: ${shown}`);
                }
            }
        });
    });

    test('photos with a colour profile, CMYK with alpha among them, come within 2 levels of vicline-prep\'s input, and convert exactly', async () => {
        await onPage('/', async (page) => {
            for (const [name, photo] of [['p3', fixtures.p3], ['cmyk', fixtures.cmyk], ['cmyk-alpha', fixtures.cmykAlpha]]) {
                assert.equal(await putPhoto(page, photo), 'done');
                const got = await downloads(page, photo);
                const own = nativeOnInput(got['input.ppm'], name);
                for (const file of kOutputs.slice(1)) assert.ok(got[file].equals(own(file)), `${name}: ${file}`);
                // Without the automatic tone, which would carry a difference further.
                await page.click('#auto-tone');
                assert.equal(await settled(page), 'done');
                const most = largestDifference((await downloads(page, photo))['input.ppm'],
                    nativeRun(photo, ['--tone', 'none'], `${name}-native`)('input.ppm'));
                assert.ok(most <= 2, `${name}: a sample ${most} levels from vicline-prep's`);
                await page.click('#auto-tone');
                await settled(page);
            }
        });
    });

    test('tone off with normalize and contrast gives vicline-prep\'s --tone none', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            await page.click('#auto-tone');
            await settled(page);
            await page.click('#normalize');
            await settled(page);
            await page.focus('#contrast');
            for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowRight');
            assert.equal(await settled(page), 'done');
            await expectCommandReproduces(page, samplePhoto, await expectNative(page, samplePhoto,
            ['--tone', 'none', '--normalize', '--contrast', '1.2'], 'sample-manual'), 'sample-manual');
            assert.match(await page.$eval('#command', (c) => c.textContent),
                /^vicline-photo --tone none --normalize --contrast 1\.2 dandelion_photo\.jpg\n/);
        });
    });

    test('the dither strength control gives vicline\'s bytes at its strength, says so in both command lines, and 16 again gives today\'s', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            assert.equal(await page.$eval('#dither-number', (o) => o.value), '16');
            assert.match(await page.$eval('#dither-explained', (p) => p.textContent), /less speckle and noise/);
            const full = await downloads(page, samplePhoto);
            await page.focus('#dither');
            for (let i = 0; i < 8; ++i) await page.keyboard.press('ArrowLeft');
            assert.equal(await page.$eval('#dither-number', (o) => o.value), '8');
            assert.equal(await settled(page), 'done');
            const got = await expectNative(page, samplePhoto, [], 'sample-dither', [], ['--dither', '8']);
            assert.ok(!got['bitmap.bin'].equals(full['bitmap.bin']), 'strength 8 gave the bitmap of full strength');
            await expectCommandReproduces(page, samplePhoto, got, 'sample-dither');
            const command = await page.$eval('#command', (c) => c.textContent);
            assert.match(command, /^vicline-photo --dither 8 dandelion_photo\.jpg\n/);
            assert.match(command, /\nvicline --dither 8 dandelion_photo dandelion_photo\.preview /);
            // Typed back to full strength; a strength out of range typed is not taken.
            await page.$eval('#dither-number', (n) => { n.value = '17'; n.dispatchEvent(new Event('change')); });
            assert.equal(await page.$eval('#dither-number', (n) => n.value), '8');
            await page.$eval('#dither-number', (n) => { n.value = '16'; n.dispatchEvent(new Event('change')); });
            assert.equal(await page.$eval('#dither', (r) => r.value), '16');
            assert.equal(await settled(page), 'done');
            const again = await downloads(page, samplePhoto);
            assert.ok(again['bitmap.bin'].equals(full['bitmap.bin']) && again['cells.bin'].equals(full['cells.bin']));
            assert.match(await page.$eval('#command', (c) => c.textContent), /^vicline-photo dandelion_photo\.jpg\n/);
        });
    });

    test('a palette and a saturation give the programs\' bytes with --palette and --saturation, a palette file the same, a bad file is refused', async () => {
        const colodore = [0x000000, 0xFFFFFF, 0x6D2327, 0xA0FEF8, 0x8E3C97, 0x7EDA75, 0x252390, 0xFFFF86, 0xA4643B,
            0xFFC8A1, 0xF2A7AB, 0xDBFFFF, 0xFFB4FF, 0xD7FFCE, 0x9D9AFF, 0xFFFFC9];
        const gpl = join(scratch, 'colodore.gpl'), bad = join(scratch, 'bad.vpl');
        writeFileSync(gpl, `GIMP Palette\nName: colodore\n${colodore.map((c, i) =>
            `${c >> 16} ${c >> 8 & 255} ${c & 255}\tcolour ${i}`).join('\n')}\n`);
        writeFileSync(bad, '# a palette\n00 00 00\nFF FF FG\n');
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            const sets = await page.$$eval('.palette-row', (rows) => rows.map((r) => [r.querySelector('input').value,
                r.querySelectorAll('.swatches span').length]));
            assert.deepEqual(sets, ['default', 'mike-pal', 'mike-ntsc', 'colodore', '6561-101', 'vice-classic',
                'encyclopedia'].map((name) => [name, 16]));
            assert.match(await page.$eval('#palette-choice', (c) => c.textContent), /pick the one your emulator or machine shows/);
            await page.click('input[name=palette][value=colodore]');
            assert.equal(await settled(page), 'done');
            await page.focus('#saturation');
            for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowRight');
            assert.equal(await page.$eval('#saturation', (g) => g.value), '1.5');
            assert.equal(await settled(page), 'done');
            const byName = await expectNative(page, samplePhoto, ['--saturation', '1.5', '--palette', 'colodore'],
                'sample-colodore', ['--palette', 'colodore']);
            await expectCommandReproduces(page, samplePhoto, byName, 'sample-colodore');
            const command = await page.$eval('#command', (c) => c.textContent);
            assert.match(command, /^vicline-photo --saturation 1\.5 --palette colodore dandelion_photo\.jpg\n/);
            assert.match(command, /\nvicline --palette colodore dandelion_photo /);
            assert.match(command, /\nvicline-view --palette colodore dandelion_photo\.bitmap\.bin /);
            await screenshot(page, 'palette', 1280);

            await (await page.$('#palette-file')).uploadFile(gpl);
            assert.equal(await settled(page), 'done');
            const fromFile = await downloads(page, samplePhoto);
            for (const file of kOutputs) assert.ok(fromFile[file].equals(byName[file]), `the palette file: ${file}`);
            assert.match(await page.$eval('#command', (c) => c.textContent), /--palette colodore\.gpl dandelion_photo\.jpg\n/);

            await (await page.$('#palette-file')).uploadFile(bad);
            assert.equal(await settled(page), 'refused');
            assert.equal(await statusText(page),
                "bad.vpl: line 3: expected three hexadecimal bytes RR GG BB and at most one more field, found 'FG'");
            assert.equal(await page.$eval('input[name=palette]:checked', (r) => r.value), 'colodore.gpl');
        });
    });

    test('the result views: result with and without swatches, before, wipe dragged, blink, side by side, zoom', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            const got = await downloads(page, samplePhoto);
            // A canvas's pixels as RGB, its size on screen, and whether it shows.
            const view = (id) => page.$eval(id, (c) => {
                const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                const rgb = [];
                for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
                const box = c.getBoundingClientRect();
                return { width: c.width, rgb, shown: [box.width, box.height], visible: c.checkVisibility() };
            });
            // Of each row, `columns` columns from `from` of a PPM `width` wide.
            const rows = (file, width, columns, from = 0) => {
                const raster = file.subarray(file.length - width * 400 * 3);
                const out = [];
                for (let y = 0; y < 400; ++y) out.push(...raster.subarray((y * width + from) * 3, (y * width + from + columns) * 3));
                return out;
            };
            const [preview, input] = [got['preview.ppm'], got['input.ppm']];
            // Rows of the wipe at `at`: the input left of it, the result from it.
            const wiped = (at) => {
                const [left, right] = [rows(input, 88, at), rows(preview, 120, 88 - at, at)];
                const out = [];
                for (let y = 0; y < 400; ++y) out.push(...left.slice(y * at * 3, (y + 1) * at * 3), ...right.slice(y * (88 - at) * 3, (y + 1) * (88 - at) * 3));
                return out;
            };
            let shown = await view('#result-view');
            assert.deepEqual([shown.width, shown.shown], [120, [240, 400]], 'the fit at 1280 x 900 is 1x');
            assert.deepEqual(shown.rgb, rows(preview, 120, 120));
            assert.equal((await view('#input-view')).visible, false, 'no input beside the result');
            await page.click('#swatches');
            shown = await view('#result-view');
            assert.deepEqual([shown.width, shown.rgb], [88, rows(preview, 120, 88)]);
            await page.click('#swatches');
            await page.select('#compare', 'input');
            assert.deepEqual((await view('#result-view')).rgb, rows(input, 88, 88));
            assert.match(await page.$eval('#result-caption', (c) => c.textContent), /Before/);
            // The wipe's divider where the pointer is let go: a quarter of the way across.
            await page.select('#compare', 'wipe');
            assert.deepEqual((await view('#result-view')).rgb, wiped(44), 'the divider starts halfway');
            const box = await (await page.$('#result-view')).boundingBox();
            await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
            await page.mouse.down();
            await page.mouse.move(box.x + box.width * 0.25 + 0.2, box.y + box.height / 3, { steps: 5 });
            await page.mouse.up();
            assert.equal(await page.$eval('#wipe', (w) => w.value), '22');
            assert.deepEqual((await view('#result-view')).rgb, wiped(22));
            // Blink: the input and the result in turn.
            await page.select('#compare', 'blink');
            for (const [showing, want] of [['input', rows(input, 88, 88)], ['result', rows(preview, 120, 120)]]) {
                await page.waitForSelector(`#result-view[data-showing="${showing}"]`);
                assert.deepEqual((await view('#result-view')).rgb, want, `blink: ${showing}`);
            }
            // Side by side: the input beside the result, both fitted.
            await page.select('#compare', 'side');
            const [left, right] = [await view('#input-view'), await view('#result-view')];
            assert.ok(left.visible);
            assert.deepEqual([left.rgb, right.rgb], [rows(input, 88, 88), rows(preview, 120, 120)]);
            assert.deepEqual(left.shown, [176, 400]);
            await page.select('#compare', 'result');
            await page.select('#zoom', '3');
            assert.deepEqual((await view('#result-view')).shown, [120 * 2 * 3, 400 * 3]);
        });
    });

    test('a file that is not a picture is refused with a message, and the next photo still converts', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, fixtures.text), 'refused');
            assert.match(await statusText(page), /^notes\.jpg: this file is not a picture this page can read/);
            assert.match(await statusDetail(page), /^notes\.jpg: not a picture in a format read here/);
            assert.ok(await page.$eval('#status', (s) => s.classList.contains('error')));
            assert.equal(await putPhoto(page, fixtures.alpha), 'done');
            await expectNative(page, fixtures.alpha, [], 'alpha');
            await page.$eval('#background', (input) => { input.value = '#000000'; input.dispatchEvent(new Event('change')); });
            assert.equal(await settled(page), 'done');
            await expectCommandReproduces(page, fixtures.alpha,
            await expectNative(page, fixtures.alpha, ['--background', '#000000'], 'alpha-black'), 'alpha-black');
            // A crop beyond the picture is refused as vicline-prep refuses it; the
            // whole photo again converts.
            const { width, height } = await pngPixels(readFileSync(fixtures.alpha));
            await page.$eval('#crop-x', (input) => { input.value = '0'; });
            await page.$eval('#crop-y', (input) => { input.value = '0'; });
            await page.$eval('#crop-w', (input, w) => { input.value = String(w + 1); }, width);
            await page.$eval('#crop-h', (input) => { input.value = '10'; input.dispatchEvent(new Event('change')); });
            assert.equal(await settled(page), 'refused');
            assert.equal(await statusDetail(page),
                `alpha.png: crop 0,0,${width + 1},10 reaches beyond the picture, which is ${width} × ${height} upright`);
            assert.equal(await statusText(page), `alpha.png: the part chosen reaches beyond the photo (${width} × ${height} pixels).`);
            await page.click('#crop-auto');
            assert.equal(await settled(page), 'done');
            await expectNative(page, fixtures.alpha, ['--background', '#000000'], 'alpha-whole');
        });
    });

    test('the threaded converter with fewer workers than threads asked for converts exactly on those it has', async () => {
        // The page's conversion worker driven directly, its pool made for
        // `pool` threads, each conversion asking for `asked`, on a golden picture.
        const golden = join(repo, 'tests', 'data', 'golden', 'chart');
        const raster = [...readFileSync(join(golden, 'input.ppm')).subarray(-88 * 400 * 3)];
        await onPage('/', async (page) => {
            for (const [pool, asked] of [[2, 6], [4, 4], [3, 15]]) {
                const done = await page.evaluate(async (raster, pool, asked) => {
                    const worker = new Worker('convert-worker.js');
                    const next = (type) => new Promise((resolve) => {
                        worker.onmessage = ({ data }) => { if (data.type === type) resolve(data); };
                    });
                    const ready = next('ready');
                    worker.postMessage({ type: 'start', script: 'vicline-threads.js', cancel: null, threads: pool });
                    await ready;
                    const result = next('done');
                    worker.postMessage({ type: 'convert', generation: 0, pixels: new Uint8Array(raster), threads: asked,
                        tone: { automatic: false, normalize: false, contrast: 1, brightness: 0, gamma: 1 } });
                    const { threads, bitmap, cells, aux, screen, preview } = await result;
                    worker.terminate();
                    return { threads, blocks: [bitmap, cells, aux, screen, preview].map((b) => Array.from(b)) };
                }, raster, pool, asked);
                assert.equal(done.threads, Math.min(pool, asked), `a pool for ${pool}, ${asked} asked`);
                const [bitmap, cells, aux, screen, preview] = done.blocks.map((b) => Buffer.from(b));
                assert.ok(bitmap.equals(readFileSync(join(golden, 'bitmap.bin'))), `pool ${pool}: bitmap`);
                assert.ok(cells.equals(readFileSync(join(golden, 'cells.bin'))), `pool ${pool}: cells`);
                assert.ok(aux.equals(readFileSync(join(golden, 'auxreg.bin'))), `pool ${pool}: aux`);
                assert.ok(screen.equals(readFileSync(join(golden, 'screen.bin'))), `pool ${pool}: screen`);
                assert.ok(preview.equals(readFileSync(join(golden, 'preview.ppm')).subarray(-preview.length)), `pool ${pool}: preview`);
            }
        });
    });

    test('hostile photos are refused with vicline-prep\'s reasons from their headers, and the page goes on working', async () => {
        await onPage('/', async (page) => {
            // Each with what the page says in plain words (vicline-prep's line in the detail).
            const tooLarge = 'the (picture|file) is too large to open here';
            const hostile = [['bomb.gif', tooLarge], ['bomb.png', tooLarge], ['bomb.webp', tooLarge],
                ['scans.jpg', 'the picture is stored in too many passes'], ['thin.png', 'the picture is too long and thin'],
                ['zero.pgm', 'the picture cannot be read: the file is damaged or cut short'],
                ['cut.gif', 'the picture (cannot be read: the file )?is damaged or cut short'],
                ['cut.tif', 'the picture (cannot be read: the file )?is damaged or cut short'], ['huge', tooLarge], ['large', tooLarge],
                ['turned-large.jpg', tooLarge]];
            for (const [name, plain] of hostile) {
                const photo = fixtures[name];
                const reason = nativeRefusal(photo);
                assert.equal(await putPhoto(page, photo), 'refused', name);
                assert.equal(await statusDetail(page), reason, name);
                assert.match(await statusText(page), new RegExp(`^${basename(photo).replace('.', '\\.')}: ${plain}`), name);
                assert.equal(await putPhoto(page, fixtures.alpha), 'done', `the photo after ${name}`);
            }
            // A header libvips cannot read is one, in either library's words.
            const narrow = nativeRefusal(fixtures['narrow.pgm']);
            assert.equal(narrow, 'narrow.pgm: picture header cannot be read (netpbm)');
            assert.equal(await putPhoto(page, fixtures['narrow.pgm']), 'refused');
            assert.match(await statusDetail(page),
                /^narrow\.pgm: picture header cannot be read \(netpbm: ppmload_source: [^)]+\)$/);
            assert.equal(await putPhoto(page, fixtures.alpha), 'done', 'the photo after narrow.pgm');
            await expectNative(page, fixtures.alpha, [], 'alpha-after-hostile');
            // The shape limit is the crop's: padded, the thin picture converts as vicline-prep converts it.
            await page.select('#fit', '1');
            assert.equal(await settled(page), 'done');
            assert.equal(await putPhoto(page, fixtures['thin.png']), 'done');
            await expectNative(page, fixtures['thin.png'], ['--fit', 'pad'], 'thin-pad');
        });
    });

    test('damage and NaN samples are refused as vicline-prep refuses them, and a TIFF with an unknown tag or finite floating-point samples converts as vicline-prep converts it', async () => {
        await onPage('/', async (page) => {
            // A warning of the PNG damage list, which libvips goes on after.
            const checksum = nativeRefusal(fixtures['checksum.png']);
            assert.equal(await putPhoto(page, fixtures['checksum.png']), 'refused');
            assert.equal(await statusDetail(page), checksum);
            // Tiles that do not decode: the page's libvips words the detail its own way.
            const reason = nativeRefusal(fixtures['damaged.tif']);
            const damage = 'damaged.tif: picture data are corrupt or truncated (tiff: ';
            assert.ok(reason.startsWith(damage), reason);
            assert.equal(await putPhoto(page, fixtures['damaged.tif']), 'refused');
            const status = await statusDetail(page);
            assert.ok(status.startsWith(damage), status);
            assert.equal(await putPhoto(page, fixtures['tag.tif']), 'done');
            await expectNative(page, fixtures['tag.tif'], [], 'tiff-tag');
            // A NaN or infinite sample, which the conversion would turn into black or white.
            for (const name of ['nan.tif', 'infinite.tif']) {
                const reason = nativeRefusal(fixtures[name]);
                assert.equal(await putPhoto(page, fixtures[name]), 'refused', name);
                assert.equal(await statusDetail(page), reason, name);
            }
            assert.equal(await putPhoto(page, fixtures['finite.tif']), 'done');
            await expectNative(page, fixtures['finite.tif'], [], 'tiff-float');
        });
    });

    test('served without isolation headers, the page isolates itself with its service worker', async () => {
        const plain = await serve({ folder: site, isolation: false });
        const address = `http://127.0.0.1:${plain.address().port}`;
        try {
            await onPage('/', async (page) => {
                assert.ok(await page.evaluate(() => crossOriginIsolated));
                assert.equal(await putPhoto(page, samplePhoto), 'done');
                await expectThreaded(page);
                await expectNative(page, samplePhoto, [], 'sample-service-worker');
            }, address);
        } finally {
            await new Promise((done) => plain.close(done));
        }
    });

    test('without isolation or a service worker, the browser decodes the photo, the page says so, the conversion stays exact', async () => {
        const plain = await serve({ folder: site, isolation: false });
        const address = `http://127.0.0.1:${plain.address().port}`;
        try {
            await onPage('/', async (page) => {
                assert.equal(await page.evaluate(() => crossOriginIsolated), false);
                assert.match(await page.$eval('#note', (n) => (n.hidden ? '' : n.textContent)), /browser's own decoder/);
                assert.equal(await putPhoto(page, samplePhoto), 'done');
                // No shared memory, so no threads: the SIMD128 module without them.
                assert.deepEqual(await converterUsed(page), { ...await converterUsed(page), script: 'vicline-simd.js', threads: 1 });
                const got = await downloads(page, samplePhoto);
                const own = nativeOnInput(got['input.ppm'], 'browser-decoder');
                for (const file of kOutputs.slice(1)) assert.ok(got[file].equals(own(file)), `browser decoder: ${file}`);
                // What the decoder gave is the photo framed as vicline-prep frames it.
                // The browser's decoder takes a smart gravity, the default
                // subject one among them, as the centre.
                const want = nativeRun(samplePhoto, ['--gravity', 'centre'], 'browser-decoder-native')('input.ppm');
                const [a, b] = [got['input.ppm'].subarray(-105600), want.subarray(-105600)];
                let far = 0;
                for (let i = 0; i < a.length; ++i) far += Math.abs(a[i] - b[i]) > 40;
                assert.ok(far < a.length / 20, `${far} samples far from vicline-prep's`);
            }, address, (page) => page.setBypassServiceWorker(true));
        } finally {
            await new Promise((done) => plain.close(done));
        }
    });
    test('once a photo is in, the result is on screen without scrolling, and stays there beside or above the controls', async () => {
        // How much of an element lies inside the viewport, and where the page is scrolled.
        const inView = (page, selector) => page.$eval(selector, (e) => {
            const b = e.getBoundingClientRect();
            const w = Math.max(0, Math.min(b.right, innerWidth) - Math.max(b.left, 0));
            const h = Math.max(0, Math.min(b.bottom, innerHeight) - Math.max(b.top, 0));
            return { share: b.width * b.height > 0 ? (w * h) / (b.width * b.height) : 0, scrolled: scrollY };
        });
        for (const [width, height, touch] of [[1280, 800, false], [360, 740, true]]) {
            await onPage('/', async (page) => {
                assert.equal(await putPhoto(page, samplePhoto), 'done');
                const shown = await inView(page, '#result-view');
                assert.equal(shown.scrolled, 0);
                assert.ok(shown.share >= 0.6, `${width}: ${Math.round(shown.share * 100)} % of the result in view`);
                await page.screenshot({ path: join(shots, `result-in-view-${width}.png`) });
                // Wide, the tone controls are beside it; narrow, they are
                // scrolled to under the result, which stays pinned in view.
                if (touch) await page.$eval('#tone', (t) => t.scrollIntoView({ block: 'end' }));
                assert.ok((await inView(page, '#contrast')).share === 1, `${width}: the contrast slider in view`);
                assert.ok((await inView(page, '#result-view')).share >= 0.6, `${width}: the result in view beside the tone`);
                if (touch) await page.screenshot({ path: join(shots, `result-pinned-${width}.png`) });
                const wide = await page.evaluate(() => document.documentElement.scrollWidth);
                assert.ok(wide <= width, `the page is ${wide} px wide at ${width}`);
            }, origin, (page) => page.setViewport({ width, height, hasTouch: touch, isMobile: touch }));
        }
    });

    test('a refused file clears the last result, the same file chosen again loads again, and "Whole photo" shows all of it', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, fixtures.alpha), 'done');
            for (const [id, value] of [['#crop-x', '0'], ['#crop-y', '0'], ['#crop-w', '40'], ['#crop-h', '40']])
                await page.$eval(id, (input, v) => { input.value = v; }, value);
            await page.$eval('#crop-h', (input) => input.dispatchEvent(new Event('change')));
            assert.equal(await settled(page), 'done');
            // The same file again: taken afresh, the crop typed for it forgotten.
            assert.equal(await putPhoto(page, fixtures.alpha), 'done');
            assert.deepEqual(await page.$$eval('.rect input', (inputs) => inputs.map((i) => i.value)), ['', '', '', '']);
            await expectNative(page, fixtures.alpha, [], 'alpha-again');
            // Refused: nothing of the photo before is left.
            assert.equal(await putPhoto(page, fixtures.text), 'refused');
            const left = await page.evaluate(() => {
                const c = document.getElementById('result-view');
                const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                return { links: document.querySelectorAll('#links a').length, command: document.getElementById('command').textContent,
                    tone: document.getElementById('tone-chosen').textContent, drawn: pixels.some((v) => v !== 0),
                    photo: 'photo' in document.body.dataset };
            });
            assert.deepEqual(left, { links: 0, command: '', tone: '', drawn: false, photo: false });
            // "Whole photo": all of the wide sample, with bars, as --fit pad.
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            await page.click('#crop-whole');
            assert.equal(await settled(page), 'done');
            assert.equal(await page.$eval('#fit', (f) => f.value), '1');
            assert.deepEqual(await page.$$eval('.rect input', (inputs) => inputs.map((i) => i.placeholder)), ['0', '0', '5312', '2988']);
            await expectCommandReproduces(page, samplePhoto, await expectNative(page, samplePhoto, ['--fit', 'pad'], 'whole'), 'whole');
        });
    });

    test('a typed tone value is taken as typed, and the read-out says the tone in effect', async () => {
        await onPage('/', async (page) => {
            assert.equal(await putPhoto(page, samplePhoto), 'done');
            const readOut = () => page.$eval('#tone-chosen', (p) => ({ text: p.textContent, ...p.dataset }));
            // The automatic values read out are those that made the input: vicline-prep given them by hand makes it too.
            let said = await readOut();
            const chosen = (await downloads(page, samplePhoto))['input.ppm'];
            assert.ok(chosen.equals(nativeRun(samplePhoto, ['--tone', 'none', '--gamma', said.gamma, '--contrast', said.contrast],
                'read-out')('input.ppm')), `${said.text}: not the tone in effect`);
            assert.equal(said.text, 'In effect: contrast 1, brightness 0, gamma 1; then the automatic setting, ' +
                `gamma ${Number(said.gamma).toFixed(3)} and contrast ${Number(said.contrast).toFixed(3)}.`);
            // Typed, a value between the slider's steps; beyond the range, its end.
            const type = async (id, text) => {
                await page.click(id, { count: 3 });
                await page.keyboard.type(text);
                await page.keyboard.press('Enter');
                return settled(page);
            };
            for (const [typed, taken, slider] of [['3.37', '3.37', '3.35'], ['20', '10', '10']]) {
                assert.equal(await type('#contrast-number', typed), 'done');
                assert.deepEqual(await page.$eval('#contrast-number', (n) => n.value), taken);
                assert.deepEqual(await page.$eval('#contrast', (n) => n.value), slider);
                const options = ['--tone', 'auto', '--contrast', taken];
                await expectCommandReproduces(page, samplePhoto, await expectNative(page, samplePhoto, options, `typed-${typed}`),
                    `typed-${typed}`);
                said = await readOut();
                assert.match(said.text, new RegExp(`^In effect: contrast ${taken}, brightness 0, gamma 1; then the automatic setting`));
            }
            await page.click('#auto-tone');
            assert.equal(await settled(page), 'done');
            said = await readOut();
            assert.deepEqual(said, { text: 'In effect: contrast 10, brightness 0, gamma 1 (no automatic setting).', gamma: '', contrast: '' });
        });
    });

    test('installable: a manifest with its icons, and the service worker registered where the host isolates the page', async () => {
        await onPage('/', async (page) => {
            const session = await page.createCDPSession();
            const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
            assert.deepEqual(installabilityErrors, []);
            const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
            for (const icon of manifest.icons) {
                const { width, height } = await pngPixels(readFileSync(join(site, icon.src)));
                assert.equal(`${width}x${height}`, icon.sizes, icon.src);
            }
            assert.ok(await page.evaluate(() => crossOriginIsolated));
            assert.ok(await page.evaluate(async () => Boolean(await navigator.serviceWorker.getRegistration())));
        });
    });

    test('after one visit the page works with the network cut: isolated, threaded, the same bytes; a new build replaces the kept one', async () => {
        // A copy of the page on a server of its own, to stop and to rebuild.
        const copy = join(scratch, 'site');
        execFileSync('cp', ['-r', site, copy]);
        let own = await serve({ folder: copy });
        const address = `http://127.0.0.1:${own.address().port}`;
        const stop = () => new Promise((done) => { own.closeAllConnections(); own.close(done); });
        try {
            await onPage('/', async (page) => {
                assert.equal(await putPhoto(page, samplePhoto), 'done');
                const online = await downloads(page, samplePhoto);
                await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
                await stop();
                await assert.rejects(fetch(`${address}/index.html`), 'the server is gone');
                await page.reload();
                await page.waitForSelector('body[data-ready]', { timeout: kSettleMs });
                assert.ok(await page.evaluate(() => crossOriginIsolated && Boolean(navigator.serviceWorker.controller)));
                assert.equal(await putPhoto(page, samplePhoto), 'done');
                await expectThreaded(page);
                const offline = await downloads(page, samplePhoto);
                for (const file of Object.keys(online)) assert.ok(offline[file].equals(online[file]), `offline: ${file}`);
                // A new build served at the same address is taken in place of the one kept.
                writeFileSync(join(copy, 'index.html'), readFileSync(join(copy, 'index.html'), 'utf8')
                    .replace('</body>', '<p id="new-build"></p></body>'));
                execFileSync(process.execPath, [join(repo, 'web', 'precache.mjs'), copy]);
                own = await serve({ folder: copy, port: Number(new URL(address).port) });
                await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
                const build = /kBuild = '(\w+)'/.exec(readFileSync(join(copy, 'precache.js'), 'utf8'))[1];
                await page.waitForFunction(async (name) => (await caches.keys()).join() === name, { timeout: kSettleMs },
                    `vicline-${build}`);
                await page.reload();
                await page.waitForSelector('body[data-ready]', { timeout: kSettleMs });
                assert.ok(await page.$('#new-build'), 'the new build\'s page');
            }, address);
        } finally {
            await stop();
        }
    });
});
