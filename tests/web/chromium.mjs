// Debian's chromium, headless, for the page's tests and benchmark: driven by
// puppeteer-core from web/node_modules (no browser download), with a
// profile of its own that is removed when it closes, and nothing that
// would reach off the machine; and what the tests read of any page of the
// site: what went wrong on it, and its downloads.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const webRequire = createRequire(join(repo, 'web', 'package.json'));
const puppeteer = webRequire('puppeteer-core');

export async function launchChromium() {
    const profile = mkdtempSync(join(tmpdir(), 'vicline-chromium-'));
    const root = process.getuid && process.getuid() === 0;  // the sandbox refuses to start as root
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
        args: [...(root ? ['--no-sandbox'] : []), '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            // shared memory in /tmp: a container or a chroot may have no /dev/shm, or a small one
            '--disable-dev-shm-usage'],
    });
    const close = browser.close.bind(browser);
    browser.close = async () => {
        await close();
        rmSync(profile, { recursive: true, force: true });
    };
    return browser;
}

// The page's console errors, its uncaught errors and its requests off
// `origin` (data: and blob: addresses are its own), as they come.
export function watchProblems(page, origin) {
    const problems = [];
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('request', (r) => {
        const url = new URL(r.url());
        if (!['data:', 'blob:'].includes(url.protocol) && url.origin !== origin) problems.push(`off origin: ${r.url()}`);
    });
    return problems;
}

// What vicline-photo writes for NAME.EXT, by the file names of vicline's
// outputs (and its PNG, view.png): the names the page's downloads must have.
export const kPhotoSuffixes = { 'input.ppm': '.ppm', 'preview.ppm': '.preview.ppm', 'bitmap.bin': '.bitmap.bin',
    'cells.bin': '.cells.bin', 'auxreg.bin': '.auxreg.bin', 'screen.bin': '.screen.bin', 'view.png': '.png' };
export const photoStem = (photo) => basename(photo).replace(/(?<=.)\.[^.]*$/, '');

// Every download link's bytes, by the native programs' file names above
// ('archive' for the ZIP), once their names are held to vicline-photo's for
// `photo`: NAME.ppm, NAME.preview.ppm, ..., NAME.png, and NAME.zip.
export async function downloads(page, photo) {
    const files = await page.$$eval('#links a', async (links) => Promise.all(links.map(async (a) => {
        const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return [a.download, btoa(text)];
    })));
    const stem = photoStem(photo);
    const byName = Object.fromEntries(files.map(([name, b64]) => [name, Buffer.from(b64, 'base64')]));
    assert.deepEqual(Object.keys(byName).sort(), [...Object.values(kPhotoSuffixes), '.zip'].map((s) => stem + s).sort());
    const got = Object.fromEntries(Object.entries(kPhotoSuffixes).map(([file, suffix]) => [file, byName[stem + suffix]]));
    got.archive = byName[`${stem}.zip`];
    return got;
}
