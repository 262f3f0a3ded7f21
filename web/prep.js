// The photo to the converter's 88 x 400 input, before the tone stage: the
// decoding with the same libvips calls as vicline-prep (tools/prep/prep.cpp),
// step for step, each named after the C++ function it mirrors, up to the
// decoded sRGB picture. Nothing after the decoding is written here: the
// geometry (tools/frame/frame.cpp), the resampling, the window, a smart
// gravity's choice and the placing in the frame (tools/resample/) are the
// C++ of vicline-prep compiled into the page's WebAssembly (`frame` below,
// made by makeFrame), and so are the checks made before a photo is decoded
// (tools/guard/: `guard`, made by makeGuard). Loaded with importScripts by
// prep-worker.js.
'use strict';

// The loaders read, by the name of their libvips class (prep.cpp's
// kLoaders); every other loader is blocked. vicline-prep also reads PAM
// with its own reader and HEIC/AVIF through libvips's HEIF module: the page
// reads neither.
// Each with the format's short name and the start of the loader's
// nickname, which libvips leaves on the image as "vips-loader".
const kLoaders = [
    ['VipsForeignLoadJpeg', 'jpeg', 'jpegload'], ['VipsForeignLoadPng', 'png', 'pngload'],
    ['VipsForeignLoadPpm', 'netpbm', 'ppmload'], ['VipsForeignLoadWebp', 'webp', 'webpload'],
    ['VipsForeignLoadTiff', 'tiff', 'tiffload'], ['VipsForeignLoadNsgif', 'gif', 'gifload'],
];
const kPageFormats = 'JPEG, PNG, netpbm (P1-P6), WebP, TIFF or GIF';
const kMaxBands = 5; // CMYK and alpha
const kByteMax = 255, kWordMax = 65535;
// The most bytes of the decoded picture handed to the framing at a time.
const kStripBytes = 4 << 20;
// The most bytes of it taken from libvips in one piece.
const kWholeBytes = 48 << 20;
// vicline_wasm_layout's names, in the order of its enum (web/wasm/layout.c).
const Layout = { input: 0, preview: 1, data: 2, bitmap: 3, cells: 4, aux: 5, screen: 6, width: 7, height: 8,
    previewWidth: 9, options: 11, threads: 12, channels: 13, dither: 14, palette: 15, paletteBytes: 16 };

// prep.h's PrepError, with prep_error_text's phrases.
const PrepError = {
    BAD_OPTIONS: ['PREP_BAD_OPTIONS', 'invalid options'],
    EMPTY: ['PREP_EMPTY', 'file is empty'],
    UNKNOWN_FORMAT: ['PREP_UNKNOWN_FORMAT', `not a picture in a format read here: ${kPageFormats}`],
    BAD_HEADER: ['PREP_BAD_HEADER', 'picture header cannot be read'],
    TOO_MANY_PIXELS: ['PREP_TOO_MANY_PIXELS', 'picture has more pixels than allowed'],
    CROP_OUTSIDE: ['PREP_CROP_OUTSIDE', 'crop reaches beyond the picture'],
    UNSUPPORTED: ['PREP_UNSUPPORTED', 'picture layout not supported'],
    BAD_DATA: ['PREP_BAD_DATA', 'picture data are corrupt or truncated'],
    TOO_MUCH_MEMORY: ['PREP_TOO_MUCH_MEMORY', 'decoding the picture would take more memory than allowed'],
    TOO_MANY_SCANS: ['PREP_TOO_MANY_SCANS', 'picture has more scans than are read here'],
    UNUSABLE_SHAPE: ['PREP_UNUSABLE_SHAPE', "picture is too far from the frame's shape for a crop to fill it"],
};

// netpbm_check.h's NetpbmVerdict.
const kNetpbmSound = 0, kNetpbmBadHeader = 1, kNetpbmCutShort = 2, kNetpbmFloat = 3;

class PrepRefusal extends Error {
    // The message as vicline-prep words it: the phrase, then the format and
    // libvips's first line of explanation where there are any.
    constructor([code, phrase], detail = '', found = {}) {
        const why = [found.format, detail].filter(Boolean).join(': ');
        super(why ? `${phrase} (${why})` : phrase);
        this.code = code;
        this.found = found;
    }
}

// The first line of a libvips failure, as prep.cpp's fail() keeps it.
function firstLine(error) {
    return String(error && error.message ? error.message : error).split('\n')[0];
}

// Runs `step`; a libvips failure becomes a refusal with `error`.
function vipsStep(error, step, found) {
    try {
        return step();
    } catch (e) {
        if (e instanceof PrepRefusal) throw e;
        throw new PrepRefusal(error, firstLine(e), found);
    }
}

// Blocks every loader but those of kLoaders (prep.cpp: allowed_loader).
function blockOtherLoaders(vips) {
    vips.operationBlock('VipsForeignLoad', true);
    for (const [type] of kLoaders) vips.operationBlock(type, false);
}

// The geometry of tools/frame/frame.h over the vicline module's exports.
function makeFrame(module) {
    const scratch = module._malloc(6 * 8 + 4 * 4);
    const doubles = () => new Float64Array(module.HEAPU8.buffer, scratch, 6);
    const ints = () => new Int32Array(module.HEAPU8.buffer, scratch + 48, 4);
    const rect = () => { const r = ints(); return { x: r[0], y: r[1], width: r[2], height: r[3] }; };
    const putLayout = (l) => doubles().set([l.x, l.y, l.width, l.height, l.targetWidth, l.targetHeight]);
    // frame.h's names by value (vicline_web_frame_name's lists) and the picture's size.
    const names = (list, hint = 0) => {
        const all = [];
        for (let at; (at = module._vicline_web_frame_name(list, all.length, hint));) all.push(module.UTF8ToString(at));
        return all;
    };
    const size = (name) => module._vicline_wasm_layout(Layout[name]);
    const shape = { width: size('width'), lines: size('height'), channels: size('channels') };
    const frameBytes = shape.width * shape.lines * shape.channels;
    return {
        fits: names(0), gravities: names(1), fitHints: names(0, 1), gravityHints: names(1, 1),
        defaultGravity: module._vicline_web_default_gravity(), shape,
        // frame_shape_usable: whether a crop can fill the frame from this layout.
        shapeUsable(fit, layout) { putLayout(layout); return module._vicline_web_shape_usable(fit, scratch) !== 0; },
        // frame_layout: null when the crop reaches beyond the picture.
        layout(options, width, height) {
            const c = options.crop || { x: 0, y: 0, width: 0, height: 0 };
            if (!module._vicline_web_frame_layout(options.aspectWidth, options.aspectHeight, options.fit,
                c.x, c.y, c.width, c.height, width, height, scratch)) return null;
            const d = doubles();
            return { x: d[0], y: d[1], width: d[2], height: d[3], targetWidth: d[4], targetHeight: d[5] };
        },
        jpegShrink(layout) { putLayout(layout); return module._vicline_web_jpeg_shrink(scratch); },
        cropCut(orientation, layout, uprightWidth, uprightHeight, decodedWidth, decodedHeight) {
            putLayout(layout);
            module._vicline_web_crop_cut(orientation, scratch, uprightWidth, uprightHeight, decodedWidth,
                decodedHeight, scratch + 48);
            return rect();
        },
        part(orientation, gravity, mostWidth, mostHeight, fileWidth, fileHeight) {
            module._vicline_web_frame_part(orientation, gravity, mostWidth, mostHeight, fileWidth, fileHeight,
                scratch + 48);
            return rect();
        },
        smart(gravity) { return module._vicline_web_smart_gravity(gravity) !== 0; },
        // prep.cpp's frame_picture: the decoded picture's rows the frame
        // needs, from libvips in one pipeline (a second would find the
        // decoder of a sequential read closed), a strip at a time into the
        // framing of resample/framing.h: the 88 x 400 frame it makes, and the
        // part of the resampled upright picture it shows.
        // Up to kWholeBytes the rows come in one piece; beyond, as raw
        // samples streamed to a target of the page's own, whose every write
        // crosses from libvips's thread to this one.
        picture(vips, image, orientation, options, targetWidth, targetHeight) {
            const words = image.format === 'ushort';
            const framing = module._vicline_web_framing_new(orientation, options.fit, options.gravity, image.width,
                image.height, targetWidth, targetHeight, words ? 1 : 0);
            if (!framing) throw new PrepRefusal(PrepError.BAD_DATA, 'framing: no memory');
            const rowBytes = image.width * shape.channels * (words ? 2 : 1);
            const stripRows = Math.max(1, Math.floor(kStripBytes / rowBytes));
            const out = module._malloc(frameBytes);
            let strip = 0, used = null, target = null;
            try {
                const rows = module._vicline_web_framing_rows(framing);
                const stripBytes = Math.min(rows, stripRows) * rowBytes;
                strip = module._malloc(stripBytes);
                if (!out || !strip) throw new PrepRefusal(PrepError.BAD_DATA, 'framing: no memory');
                used = rows < image.height ? image.extractArea(0, 0, image.width, rows) : image;
                let held = 0;  // bytes in the strip
                const take = (data) => {
                    for (let at = 0; at < data.length;) {
                        const part = Math.min(data.length - at, stripBytes - held);
                        module.HEAPU8.set(data.subarray(at, at + part), strip + held);
                        held += part;
                        at += part;
                        if (held === stripBytes) {
                            module._vicline_web_framing_push(framing, strip, stripBytes / rowBytes, rowBytes);
                            held = 0;
                        }
                    }
                    return data.length;
                };
                if (rows * rowBytes <= kWholeBytes) {
                    take(used.writeToMemory());
                } else {
                    target = new vips.TargetCustom();
                    target.onWrite = take;
                    used.rawsaveTarget(target);
                }
                module._vicline_web_framing_push(framing, strip, Math.floor(held / rowBytes), rowBytes);
                const [r, g, b] = options.background;
                if (!module._vicline_web_framing_finish(framing, r, g, b, options.aspectWidth, options.aspectHeight, out,
                    scratch + 48))
                    throw new PrepRefusal(PrepError.BAD_DATA, 'framing: rows missing');
                return { pixels: module.HEAPU8.slice(out, out + frameBytes), part: rect() };
            } finally {
                target?.delete();
                if (used && used !== image) used.delete();
                module._vicline_web_framing_free(framing);
                module._free(strip);
                module._free(out);
            }
        },
        // face_cascades_read: the subject gravity's cascades, from the file's bytes.
        subjectCascades(bytes) {
            const at = module._malloc(bytes.length);
            module.HEAPU8.set(bytes, at);
            const read = module._vicline_web_subject_cascades(at, bytes.length) !== 0;
            module._free(at);
            return read;
        },
    };
}

// The checks of tools/guard/ over the vicline module's exports, each on a
// copy of the photo's bytes in the module's memory, and the limits they are
// held to (kDefaultMaxMemory, kBytesPerMegabyte, kMaxJpegScans,
// kMaxShapeRatio, kDefaultMaxPixels).
function makeGuard(module) {
    const scratch = module._malloc(5 * 8);
    module._vicline_web_guard_limits(scratch);
    const [maxMemory, bytesPerMegabyte, maxScans, maxShapeRatio, maxPixels] =
        new Float64Array(module.HEAPU8.buffer, scratch, 5);
    const withBytes = (bytes, run) => {
        const at = module._malloc(Math.max(bytes.length, 1));
        if (!at) throw new PrepRefusal(PrepError.TOO_MUCH_MEMORY);
        module.HEAPU8.set(bytes, at);
        try {
            return run(at, bytes.length);
        } finally {
            module._free(at);
        }
    };
    // The first chunk's header is all webp_canvas_size reads.
    const kWebpHead = 30;
    return {
        maxMemory, bytesPerMegabyte, maxScans, maxShapeRatio, maxPixels,
        // jpeg_scan_count, counting up to one past the cap.
        jpegScans: (bytes) => withBytes(bytes, (at, size) => module._vicline_web_jpeg_scans(at, size, maxScans) >>> 0),
        // webp_canvas_size: the canvas, or null for anything but a WebP whose first chunk tells it.
        webpCanvas: (bytes) => withBytes(bytes.subarray(0, kWebpHead), (at, size) => {
            if (!module._vicline_web_webp_canvas(at, size, scratch)) return null;
            const two = new Uint32Array(module.HEAPU8.buffer, scratch, 2);
            return { width: two[0], height: two[1] };
        }),
        // netpbm_check; only a file beginning with "P" can be other than sound,
        // so no other is copied.
        netpbm: (bytes) => bytes[0] !== 0x50 ? kNetpbmSound
            : withBytes(bytes, (at, size) => module._vicline_web_netpbm_check(at, size)),
        // memory_estimate with the costs of the format at `index` of kLoaders.
        memory: (index, fileBytes, s) => module._vicline_web_memory_estimate(index, fileBytes, s.width, s.height,
            s.bands, s.sampleBytes, s.progressive ? 1 : 0, s.floating ? 1 : 0, s.shrink, s.usedWidth, s.usedHeight),
        // tiff_magic: whether the bytes begin as a TIFF does.
        tiffMagic: (bytes) => withBytes(bytes.subarray(0, 4), (at, size) => module._vicline_web_tiff_magic(at, size) !== 0),
        // webp_least_estimate.
        webpLeast: (fileBytes, width, height) => module._vicline_web_webp_least_estimate(fileBytes, width, height),
        // damage_warning with the list of the format at `index` of kLoaders.
        damageWarning: (index, warning) => withBytes(new TextEncoder().encode(`${warning}\0`),
            (at) => module._vicline_web_damage_warning(index, at) !== 0),
    };
}

// The EXIF orientation 1..8 (vips_image_get_orientation: 1 when absent or
// out of range).
function orientationOf(image) {
    if (!image.getTypeof('orientation')) return 1;
    const value = image.getInt('orientation');
    return value >= 1 && value <= 8 ? value : 1;
}

// Bytes of a sample by libvips's band format.
const kSampleBytes = { uchar: 1, char: 1, ushort: 2, short: 2, uint: 4, int: 4, float: 4, double: 8, complex: 8,
    dpcomplex: 16 };

// The library's metadata field set on a progressive JPEG and an interlaced
// PNG (prep.cpp: progressive).
function progressive(image) {
    return Boolean(image.getTypeof('interlaced')) && image.getInt('interlaced') !== 0;
}

// netpbm_sound: what libvips's netpbm reader leaves unchecked, refused with
// prep.cpp's words.
function netpbmSound(verdict) {
    const found = { format: 'netpbm' };
    if (verdict === kNetpbmBadHeader)
        throw new PrepRefusal(PrepError.BAD_HEADER, 'netpbm check: header malformed, or a maximum value not 1 to 65535',
            found);
    if (verdict === kNetpbmCutShort) throw new PrepRefusal(PrepError.BAD_DATA, 'netpbm check: data cut short', found);
    if (verdict === kNetpbmFloat)
        throw new PrepRefusal(PrepError.UNSUPPORTED, 'netpbm check: floating-point maps (PF, Pf) are not read', found);
}

// webp_within_limits: a WebP's canvas, from its first chunk before libvips
// reads the header (its reader sets the whole canvas aside while it does),
// against the pixel limit and the least its decoding could take.
function webpWithinLimits(guard, bytes, options) {
    const canvas = guard.webpCanvas(bytes);
    if (!canvas) return;  // libvips tells what is wrong
    const found = { format: 'webp', width: canvas.width, height: canvas.height };
    if (canvas.width * canvas.height > options.maxPixels) throw new PrepRefusal(PrepError.TOO_MANY_PIXELS, '', found);
    const memory = guard.webpLeast(bytes.length, canvas.width, canvas.height);
    if (memory > options.maxMemory)
        throw new PrepRefusal(PrepError.TOO_MUCH_MEMORY, '', { ...found, memory, memoryLeast: true });
}

// open_picture: the checks before libvips reads the header (the WebP
// canvas, the netpbm header), the header (which decodes nothing), the pixel
// limit, the layout from the upright size and the shape (open_layout), the
// scans, the memory estimate, and a reduced JPEG decode where the target
// allows it. The page cannot ask libvips which loader takes the file before
// it reads the header, so the two checks before it run on every file: each
// passes anything but the format it checks.
function openPicture(vips, frame, guard, bytes, options) {
    webpWithinLimits(guard, bytes, options);
    const netpbm = guard.netpbm(bytes);
    if (netpbm !== kNetpbmCutShort) netpbmSound(netpbm);
    const source = vips.Source.newFromMemory(bytes);
    const opened = { source, image: null };
    try {
        return openSource(vips, frame, guard, bytes, netpbm, options, opened);
    } catch (e) {
        if (opened.image && !opened.image.isDeleted()) opened.image.delete();
        source.delete();
        throw e;
    }
}

function openSource(vips, frame, guard, bytes, netpbm, options, opened) {
    const load = (more) => vips.Image.newFromSource(opened.source, '', { access: 'sequential', ...more });
    let image;
    try {
        image = opened.image = load({ fail_on: 'error' });
    } catch (e) {
        // vips_foreign_find_load_source: the loader that took the file names
        // itself in the failure ("unable to call VipsForeignLoadPpmSource",
        // then its reason), a header it could not read; with none of
        // kLoaders, no loader read here took the file.
        const lines = String(e && e.message || e).split('\n');
        const chose = /unable to call (VipsForeignLoad\w+)/.exec(lines[0]);
        const known = chose && kLoaders.find(([type]) => chose[1].startsWith(type));
        if (known) throw new PrepRefusal(PrepError.BAD_HEADER, lines[1] || '', { format: known[1] });
        // libvips takes a file for a TIFF only once it has read its first
        // directory, which a TIFF cut short has lost.
        if (!guard.tiffMagic(bytes)) throw new PrepRefusal(PrepError.UNKNOWN_FORMAT);
        throw new PrepRefusal(PrepError.BAD_DATA,
            'tiff check: its first directory cannot be read: the file is cut short or corrupt', { format: 'tiff' });
    }
    const loader = String(image.getString('vips-loader'));
    const index = kLoaders.findIndex(([, , nickname]) => loader.startsWith(nickname));
    if (index < 0) throw new PrepRefusal(PrepError.UNKNOWN_FORMAT);
    const format = kLoaders[index][1];
    const found = { format, width: image.width, height: image.height };
    // fail_on: the JPEG decoder's warnings all mean damage; the others' only
    // errors count (prep.cpp: fail_on). vicline-prep also fails on the
    // warnings of its damage lists (prep.cpp: kPngDamage, kTiffDamage,
    // kGifDamage), which wasm-vips gives out of the page's reach (on its
    // decoding threads' consoles). Its libtiff warns only of damage (a tag it
    // does not know passes), so a TIFF fails on its warnings too.
    const failOn = format === 'jpeg' || format === 'tiff' ? 'warning' : 'error';
    if (failOn !== 'error') {
        image.delete();
        image = opened.image = vipsStep(PrepError.BAD_HEADER, () => load({ fail_on: failOn }), found);
    }
    if (image.width * image.height > options.maxPixels) throw new PrepRefusal(PrepError.TOO_MANY_PIXELS, '', found);
    if (image.bands > kMaxBands) throw new PrepRefusal(PrepError.UNSUPPORTED, '', found);
    netpbmSound(netpbm);
    const orientation = orientationOf(image);
    const swap = orientation >= 5;
    const uprightWidth = swap ? image.height : image.width, uprightHeight = swap ? image.width : image.height;
    const layout = frame.layout(options, uprightWidth, uprightHeight);
    if (!layout) throw new PrepRefusal(PrepError.CROP_OUTSIDE, '', { ...found, width: uprightWidth, height: uprightHeight });
    if (!frame.shapeUsable(options.fit, layout)) throw new PrepRefusal(PrepError.UNUSABLE_SHAPE, '', found);
    if (format === 'jpeg' && guard.jpegScans(bytes) > guard.maxScans)
        throw new PrepRefusal(PrepError.TOO_MANY_SCANS, '', found);
    Object.assign(opened, { orientation, layout, uprightWidth, uprightHeight, format, index });
    const shrink = format === 'jpeg' ? frame.jpegShrink(layout) : 1;
    const deep = progressive(image);
    const memory = guard.memory(index, bytes.length, {
        width: image.width, height: image.height, bands: image.bands, sampleBytes: kSampleBytes[image.format] || 8,
        progressive: deep, floating: image.format === 'float' || image.format === 'double', shrink,
        usedWidth: swap ? layout.height : layout.width, usedHeight: swap ? layout.width : layout.height,
    });
    if (memory > options.maxMemory)
        throw new PrepRefusal(PrepError.TOO_MUCH_MEMORY, '', { ...found, memory, progressive: deep });
    if (shrink === 1) return opened;
    image.delete();
    opened.image = null;
    opened.image = vipsStep(PrepError.BAD_HEADER, () => load({ fail_on: failOn, shrink }), found);
    return opened;
}

// to_srgb: 8- or 16-bit sRGB without alpha, through the embedded ICC profile
// where libvips can use it, alpha composited over the background. Each
// image made goes through `keep`, which frees it once the chain is done.
function toSrgb(image, options, keep, channels) {
    const words = image.format === 'ushort';
    if (image.getTypeof('icc-profile-data')) {
        try {
            image = keep(image.iccTransform('srgb', { embedded: true, depth: words ? 16 : 8 }));
        } catch (e) {
            // A profile libvips cannot use is ignored, as if there were none.
        }
    }
    // Without source_space libvips starts from its guess of the
    // interpretation, as prep.cpp asks with vips_image_guess_interpretation.
    image = keep(image.colourspace(words ? 'rgb16' : 'srgb'));
    if (image.format !== 'uchar' && image.format !== 'ushort') image = keep(image.cast('uchar'));
    if (image.bands === 4) {
        const deep = image.format === 'ushort';
        const scale = deep ? kWordMax / kByteMax : 1;
        image = keep(image.flatten({ background: options.background.map((v) => v * scale),
            max_alpha: deep ? kWordMax : kByteMax }));
    } else if (image.bands !== channels) {
        throw new PrepRefusal(PrepError.UNSUPPORTED, `${image.bands} bands after conversion to RGB`);
    }
    return image;
}

// finite_samples: a picture of floating-point samples (a TIFF's) held in
// memory, once no sample is NaN (which is not equal to itself) or infinite:
// the conversion would turn them into black or white.
function finiteSamples(image, keep, found) {
    const held = keep(image.copyMemory());
    const nan = keep(held.notEq(held)).max();
    const infinite = keep(keep(held.abs()).equal([Infinity])).max();
    if (nan !== 0 || infinite !== 0) throw new PrepRefusal(PrepError.BAD_DATA, 'sample check: NaN or infinite samples', found);
    return held;
}

// The part of the upright photo that the frame shows, in its pixels, for
// the page's outline: what held_frame_part keeps of the resampled crop
// rectangle (for a smart gravity, `found`: where the framing placed it),
// or all of the rectangle for pad and stretch.
function shownPart(frame, options, layout, found = null) {
    const whole = { x: layout.x, y: layout.y, width: layout.width, height: layout.height };
    if (frame.fits[options.fit] !== 'crop') return whole;
    const part = found || frame.part(1, frame.smart(options.gravity) ? 0 : options.gravity, frame.shape.width,
        frame.shape.lines, layout.targetWidth, layout.targetHeight);
    const across = layout.width / layout.targetWidth, down = layout.height / layout.targetHeight;
    return { x: layout.x + part.x * across, y: layout.y + part.y * down, width: part.width * across,
        height: part.height * down };
}

// prepare: the whole chain, giving the 88 x 400 RGB bytes before the tone
// stage, and what the framing view needs to know of the photo.
// `warnings` holds libvips's latest warnings (`kept`) and how many have come
// (`count`).
function preparePicture(vips, frame, guard, warnings, bytes, options) {
    if (!bytes || bytes.length === 0) throw new PrepRefusal(PrepError.EMPTY);
    const since = warnings.count;
    const opened = openPicture(vips, frame, guard, bytes, options);
    const { orientation, layout, uprightWidth, uprightHeight } = opened;
    const swap = orientation >= 5;
    const steps = [opened.image];
    const keep = (image) => (steps.push(image), image);  // freed in the finally below
    // A failure from here on names the format, as prep.cpp's report holds it.
    const step = (error, run) => vipsStep(error, run, { format: opened.format });
    const { channels } = frame.shape;
    try {
        let image = opened.image;
        if (image.format === 'float' || image.format === 'double') {
            image = step(PrepError.BAD_DATA, () => finiteSamples(image, keep, { format: opened.format }));
        }
        image = step(PrepError.UNSUPPORTED, () => toSrgb(image, options, keep, channels));
        // cut_crop: the crop rectangle in the file's orientation, scaled to a
        // reduced decode; the sizes are the header's, so that the reduced
        // decode does not move the crop by its rounding.
        if (options.crop) {
            const cut = frame.cropCut(orientation, layout, uprightWidth, uprightHeight, image.width, image.height);
            image = keep(step(PrepError.BAD_DATA, () => image.extractArea(cut.x, cut.y, cut.width, cut.height)));
        }
        const { pixels, part } = step(PrepError.BAD_DATA, () => frame.picture(vips, image, orientation, options,
            swap ? layout.targetHeight : layout.targetWidth, swap ? layout.targetWidth : layout.targetHeight));
        const smart = frame.smart(options.gravity) && frame.fits[options.fit] === 'crop';
        // library_warned_since: a warning of the format's damage list since
        // the preparation began.
        const fresh = warnings.kept.slice(Math.max(0, warnings.kept.length - (warnings.count - since)));
        const damage = fresh.find((warning) => guard.damageWarning(opened.index, warning));
        if (damage) throw new PrepRefusal(PrepError.BAD_DATA, `damage: ${damage}`, { format: opened.format });
        return { pixels, format: opened.format, orientation, uprightWidth, uprightHeight,
            layout, shown: shownPart(frame, options, layout, smart ? part : null), smart };
    } finally {
        for (const image of steps) if (image && !image.isDeleted()) image.delete();
        opened.source.delete();
    }
}

// The upright photo at most `most` pixels on its longer side, as sRGB RGBA
// bytes, for the framing view (not part of the converter's input).
function framingView(vips, bytes, most) {
    const steps = [];
    const keep = (image) => (steps.push(image), image);
    try {
        let rgb = keep(keep(vips.Image.thumbnailBuffer(bytes, most, { height: most, size: 'down' })).colourspace('srgb'));
        if (rgb.bands === 3) rgb = keep(rgb.bandjoin(255));
        if (rgb.format !== 'uchar') rgb = keep(rgb.cast('uchar'));
        return { width: rgb.width, height: rgb.height, rgba: new Uint8Array(rgb.writeToMemory()) };
    } finally {
        for (const image of steps) if (!image.isDeleted()) image.delete();
    }
}
