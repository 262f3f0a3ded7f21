// The photo's preparation off the page's thread: wasm-vips (libvips) for the
// chain of prep.js and the vicline module for its geometry. A classic worker,
// so that both modules' loaders come in with importScripts.
'use strict';
importScripts('prep.js');

let ready = null;

// libvips's warnings as GLib prints them on the module's stderr, from any of
// its threads ("(process:42): VIPS-WARNING **: 06:45:30.066: error in tile 0 x
// 256", in colours): the messages alone, the latest kKeptWarnings of them,
// for prep.js's damage check (vips_start.cpp keeps them so too); nothing is
// printed.
const kKeptWarnings = 64;
const warnings = { kept: [], count: 0 };
function keepWarning(line) {
    const plain = String(line).replace(/\x1b\[[0-9;]*m/g, '');
    const message = /^\(process:\d+\): [\w-]*WARNING \*\*: (?:[\d:.]+: )?(.*)$/.exec(plain);
    if (!message) return;
    warnings.kept.push(message[1]);
    if (warnings.kept.length > kKeptWarnings) warnings.kept.shift();
    warnings.count += 1;
}

function start(viclineScript) {
    importScripts(viclineScript, 'vips.js');
    const here = (file) => new URL(file, self.location.href).href;
    // wasm-vips starts its own threads from its loader, which in a worker
    // must be named (else they load this file and hang); its optional
    // modules (HEIF, JPEG XL, SVG) are not loaded.
    const vips = Vips({ dynamicLibraries: [], mainScriptUrlOrBlob: here('vips.js'), locateFile: here,
        printErr: keepWarning });
    // The subject gravity's face cascades come with wasm-vips, with the
    // first photo.
    const cascades = fetch(here('faces.cascade')).then((answer) => {
        if (!answer.ok) throw new Error(`faces.cascade: ${answer.status} ${answer.statusText}`);
        return answer.arrayBuffer();
    });
    ready = Promise.all([vips, createVicline({ locateFile: here }), cascades]).then(([v, vicline, faces]) => {
        blockOtherLoaders(v);
        // No operation cache, as vips_start.cpp has none: a cached loader
        // keeps its decoder and its copy of the photo, one more with each
        // preparation, until the module's memory runs out.
        v.Cache.max(0);
        const frame = makeFrame(vicline);
        if (!frame.subjectCascades(new Uint8Array(faces))) throw new Error('faces.cascade: not a cascade file');
        return { vips: v, frame, guard: makeGuard(vicline) };
    });
    return ready;
}

self.onmessage = async ({ data }) => {
    if (data.type === 'start') {
        try {
            const { vips, guard } = await start(data.vicline);
            const { maxMemory, bytesPerMegabyte, maxScans, maxShapeRatio, maxPixels } = guard;
            postMessage({ type: 'ready', version: vips.version(),
                limits: { maxMemory, bytesPerMegabyte, maxScans, maxShapeRatio, maxPixels } });
        } catch (e) {
            postMessage({ type: 'failed', message: String(e && e.message || e) });
        }
        return;
    }
    const { vips, frame, guard } = await ready;
    if (data.type === 'prepare') {
        const began = performance.now();
        try {
            // The page's budget and pixel limit are vicline-prep's defaults: it
            // has no --max-memory and no --max-pixels.
            const options = { ...data.options, maxMemory: guard.maxMemory, maxPixels: guard.maxPixels };
            const prepared = preparePicture(vips, frame, guard, warnings, data.bytes, options);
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
