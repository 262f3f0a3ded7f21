// Debian's chromium, headless, for the page's tests and benchmark: driven by
// puppeteer-core from web/node_modules (no browser download), with a
// profile of its own that is removed when it closes, and nothing that
// would reach off the machine.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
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
