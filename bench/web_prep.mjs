// How fast the page prepares a photo and how much memory it takes: each
// photo of the set, with the default options, through the page's own
// preparation worker in headless chromium, in a browser of its own; the best
// of RUNS preparations in milliseconds (as the worker times them), and the
// highest peak resident memory of the browser's renderer processes, where
// the worker runs. A benchmark, not a test: it prints figures and judges
// nothing. Give two sites to set two builds of the page side by side.
//
//   make web && node bench/web_prep.mjs PHOTO_FOLDER [RUNS [SITE...]]   (SITE: out/web)
import { readdirSync, readFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';

const { launchChromium, repo } = await import('../tests/web/chromium.mjs');
const { serve } = await import(join(repo, 'web', 'serve.mjs'));
const [folder, runsArgument, ...siteArguments] = process.argv.slice(2);
if (!folder) {
    console.error('usage: node bench/web_prep.mjs PHOTO_FOLDER [RUNS [SITE...]]');
    process.exit(1);
}
const runs = Number(runsArgument || 3);
const sites = (siteArguments.length ? siteArguments : [join(repo, 'out', 'web')]).map((s) => resolve(s));
const photos = readdirSync(folder).filter((f) => /\.(jpe?g|png|webp)$/i.test(f)).sort();
const kOptions = { aspectWidth: 2, aspectHeight: 1, fit: 0, gravity: 0, crop: null, background: [255, 255, 255],
    maxPixels: 100000000 };

// The processes under `pid`, by /proc's parent links.
function descendants(pid) {
    const parents = new Map();
    for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
        } catch {
            // gone meanwhile
        }
    }
    const found = [];
    const walk = (p) => { for (const [child, parent] of parents) if (parent === p) { found.push(child); walk(child); } };
    walk(pid);
    return found;
}

// The highest VmHWM (kB) of the browser's renderer processes.
function rendererPeakKb(browser) {
    let most = 0;
    for (const pid of descendants(browser.process().pid)) {
        try {
            if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
            const peak = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
            if (peak) most = Math.max(most, Number(peak[1]));
        } catch {
            // gone meanwhile
        }
    }
    return most;
}

async function measure(site, photo) {
    const server = await serve({ folder: site });
    const browser = await launchChromium();
    try {
        const page = await browser.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForSelector('body[data-ready]');
        const b64 = readFileSync(join(folder, photo)).toString('base64');
        const best = await page.evaluate((b64, options, runs) => new Promise((done, fail) => {
            const worker = new Worker('prep-worker.js');
            const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
            let left = runs, fastest = Infinity;
            worker.onmessage = ({ data }) => {
                if (data.type === 'refused' || data.type === 'failed') return fail(new Error(data.message));
                if (data.type === 'prepared') fastest = Math.min(fastest, data.ms);
                if (left-- === 0) return done(fastest);
                worker.postMessage({ type: 'prepare', id: left, bytes, options });
            };
            worker.postMessage({ type: 'start', vicline: 'vicline-simd.js' });
        }), b64, kOptions, runs);
        return { ms: best, kb: rendererPeakKb(browser) };
    } finally {
        await browser.close();
        await new Promise((done) => server.close(done));
    }
}

const header = ['photo', ...sites.flatMap((s, i) => [`ms ${i + 1}`, `MB ${i + 1}`])];
console.log(`| ${header.join(' | ')} |`);
console.log(`|${header.map(() => '---').join('|')}|`);
sites.forEach((s, i) => console.error(`site ${i + 1}: ${s}`));
for (const photo of photos) {
    const cells = [];
    for (const site of sites) {
        const { ms, kb } = await measure(site, photo);
        cells.push(ms.toFixed(0), (kb / 1024).toFixed(0));
    }
    console.log(`| ${basename(photo)} | ${cells.join(' | ')} |`);
}
