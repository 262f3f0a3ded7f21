// Serves the built page on 127.0.0.1 with the headers that make it
// cross-origin isolated (wasm-vips needs shared memory), and prints its
// address. For trying the page and for the tests; any static host that sends
// the same headers will do.
//
//   node web/serve.mjs [--port N] [--no-isolation] [FOLDER]
// --no-isolation leaves the headers out, as a plain static host does.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const kTypes = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png', '.json': 'application/json',
    '.txt': 'text/plain; charset=utf-8', '.md': 'text/plain; charset=utf-8',
    '.webmanifest': 'application/manifest+json',
};
const kLastPort = 65535;
const kIsolation = {
    'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
};

export function serve({ folder, port = 0, isolation = true }) {
    const root = resolve(folder);
    const server = createServer(async (request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        let file = normalize(join(root, path));
        const headers = { 'Cache-Control': 'no-cache', ...(isolation ? kIsolation : {}) };
        try {
            if (file !== root && !file.startsWith(root + sep)) throw new Error('outside');
            if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
            const body = await readFile(file);
            response.writeHead(200, { ...headers, 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' });
            response.end(request.method === 'HEAD' ? undefined : body);
        } catch {
            response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
            response.end('not found\n');
        }
    });
    return new Promise((done, fail) => {
        server.once('error', fail);
        server.listen(port, '127.0.0.1', () => {
            server.off('error', fail);
            done(server);
        });
    });
}

// serve() on `port`, or where another program holds it, on the next port
// that is free.
export async function serveFromPort({ port, ...rest }) {
    for (let at = port; ; ++at) {
        try {
            return await serve({ ...rest, port: at });
        } catch (e) {
            if (e.code !== 'EADDRINUSE' || at >= kLastPort) throw e;
        }
    }
}

if (import.meta.url === `file://${process.argv[1]}`) {
    const args = process.argv.slice(2);
    let port = 8020, isolation = true, folder = 'out/web';
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--port') port = Number(args[++i]);
        else if (args[i] === '--no-isolation') isolation = false;
        else folder = args[i];
    }
    let server;
    try {
        server = await serveFromPort({ folder, port, isolation });
    } catch (e) {
        console.error(`vicline page: cannot serve on port ${port}: ${e.message}`);
        process.exit(1);
    }
    const taken = server.address().port;
    const moved = port && taken !== port ? `port ${port} is in use; ` : '';
    console.log(`vicline page: http://127.0.0.1:${taken}/ (${moved}serving ${folder}; Ctrl-C stops)`);
}
