// The photo's preparation off the page's thread: wasm-vips (libvips) for the
// chain of prep.js and the vicline module for its geometry. A classic worker,
// so that both modules' loaders come in with importScripts.
'use strict';
importScripts('prep.js');

let ready = null;

function start(viclineScript) {
    importScripts(viclineScript, 'vips.js');
    const here = (file) => new URL(file, self.location.href).href;
    // wasm-vips starts its own threads from its loader, which in a worker
    // must be named (else they load this file and hang); its optional
    // modules (HEIF, JPEG XL, SVG) are not loaded.
    const vips = Vips({ dynamicLibraries: [], mainScriptUrlOrBlob: here('vips.js'), locateFile: here });
    ready = Promise.all([vips, createVicline({ locateFile: here })]).then(([v, vicline]) => {
        blockOtherLoaders(v);
        return { vips: v, frame: makeFrame(vicline) };
    });
    return ready;
}

self.onmessage = async ({ data }) => {
    if (data.type === 'start') {
        try {
            const { vips } = await start(data.vicline);
            postMessage({ type: 'ready', version: vips.version() });
        } catch (e) {
            postMessage({ type: 'failed', message: String(e && e.message || e) });
        }
        return;
    }
    const { vips, frame } = await ready;
    if (data.type === 'prepare') {
        const began = performance.now();
        try {
            const prepared = preparePicture(vips, frame, data.bytes, data.options);
            postMessage({ type: 'prepared', id: data.id, ms: performance.now() - began, ...prepared },
                [prepared.pixels.buffer]);
        } catch (e) {
            postMessage({ type: 'refused', id: data.id, code: e.code || 'PREP_BAD_DATA', message: e.message,
                found: e.found || {} });
        }
    } else if (data.type === 'view') {
        try {
            const view = framingView(vips, data.bytes, data.most);
            postMessage({ type: 'view', id: data.id, ...view }, [view.rgba.buffer]);
        } catch (e) {
            postMessage({ type: 'view', id: data.id, error: String(e && e.message || e) });
        }
    }
};
