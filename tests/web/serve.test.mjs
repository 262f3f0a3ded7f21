// web/serve.mjs as `make serve` runs it: on a port another program holds it
// says so in its one line and serves on the next free port, with the
// isolation headers.
//
//   node --test tests/web/serve.test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const hold = (port) => new Promise((done, fail) => {
    const holder = createServer();
    holder.once('error', fail);
    holder.listen(port, '127.0.0.1', () => done(holder));
});
const release = (holder) => new Promise((done) => holder.close(done));

// The first line serve.mjs prints, and the process to end.
function startServe(port) {
    const child = spawn(process.execPath, [join(repo, 'web', 'serve.mjs'), '--port', String(port), join(repo, 'web')],
        { stdio: ['ignore', 'pipe', 'pipe'] });
    return new Promise((done, fail) => {
        let out = '';
        child.stdout.on('data', (chunk) => {
            out += chunk;
            if (out.includes('\n')) done({ child, lines: out.trimEnd().split('\n') });
        });
        child.on('exit', (code) => fail(new Error(`serve.mjs ended with ${code} before printing`)));
    });
}

test('a busy port is said in the one line, and the next free one serves the page isolated', async () => {
    for (const busy of [0, 1, 2]) {
        // `busy` ports held in a row from a free one.
        const first = await hold(0);
        const base = first.address().port;
        const holders = [first];
        if (busy === 0) await release(holders.pop());
        for (let i = 1; i < busy; ++i) holders.push(await hold(base + i));
        const { child, lines } = await startServe(base);
        try {
            assert.equal(lines.length, 1, lines.join('\n'));
            const [, port] = /^vicline page: http:\/\/127\.0\.0\.1:(\d+)\/ \(/.exec(lines[0]) || [];
            assert.equal(Number(port), base + busy, lines[0]);
            assert.equal(lines[0].includes(`port ${base} is in use`), busy > 0, lines[0]);
            const page = await fetch(`http://127.0.0.1:${port}/index.html`);
            assert.equal(page.status, 200);
            assert.equal(page.headers.get('cross-origin-embedder-policy'), 'require-corp');
            assert.match(await page.text(), /<html/);
        } finally {
            child.kill();
            for (const holder of holders) await release(holder);
        }
    }
});
