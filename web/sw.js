// The page's service worker. It keeps every file of the page (the list and
// the build's fingerprint are in precache.js, which `make web` writes) in a
// cache of that build, so that after the first visit the page works with no
// network; a new build changes precache.js, and so installs a new cache and
// drops the old. It answers from that cache first, and from the network
// for anything else of the page's origin; every answer gets the cross-origin
// isolation headers, so that wasm-vips has its shared memory on a host that
// sends none, and offline as well. The page makes no request off its origin,
// so nothing else is touched.
'use strict';
importScripts('precache.js');  // kBuild, kFiles

const kCache = `vicline-${kBuild}`;
const kIsolation = {
    'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
};

function isolated(response) {
    if (response.status === 0) return response;
    const headers = new Headers(response.headers);
    for (const [name, value] of Object.entries(kIsolation)) headers.set(name, value);
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// The page's address itself is its index.html.
const scope = new URL(self.registration.scope);
const cacheKey = (url) => {
    const path = url.pathname === scope.pathname ? `${scope.pathname}index.html` : url.pathname;
    return new URL(path, scope).href;
};

self.addEventListener('install', (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(kCache);
        // Fetched past the browser's HTTP cache, so that the cache is of this build.
        await Promise.all(kFiles.map(async (file) => {
            const url = new URL(file, scope).href;
            const response = await fetch(url, { cache: 'no-cache' });
            if (!response.ok) throw new Error(`${file}: ${response.status}`);
            await cache.put(url, isolated(response));
        }));
        await self.skipWaiting();
    })());
});

self.addEventListener('activate', (event) => event.waitUntil((async () => {
    for (const name of await caches.keys()) if (name.startsWith('vicline-') && name !== kCache) await caches.delete(name);
    await self.clients.claim();
})()));

self.addEventListener('fetch', (event) => {
    const request = event.request;
    const url = new URL(request.url);
    if (url.origin !== self.location.origin || request.method !== 'GET') return;
    if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
    event.respondWith((async () => {
        const kept = await caches.match(cacheKey(url), { cacheName: kCache });
        return kept || isolated(await fetch(request));
    })());
});
