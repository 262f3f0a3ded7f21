// NAME.png as vicline-photo and vicline-view write it, byte for byte: the
// preview (or its 88 picture columns, without the swatches) with each pixel
// repeated to the display's proportions, saved as libvips saves it through
// libpng: 8-bit RGB, no row filter, zlib's level 6 (pako 2.1 gives zlib's own
// bytes; its 3.0 does not), the compressed data in IDAT chunks of libpng's
// 8192 bytes, and
// libvips's resolution of one pixel a millimetre.

const kSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const kIdatBytes = 8192;
const kPixelsPerMetre = 1000;
const kLevel = 6;

// pako and crc-32 come as classic scripts the page loads before its modules
// (globals pako and CRC32); the checksum is of each chunk's type and data.
function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, globalThis.CRC32.buf(out.subarray(4, 8 + data.length)) >>> 0);
    return out;
}

function words(...values) {
    const out = new Uint8Array(values.length * 4);
    values.forEach((v, i) => new DataView(out.buffer).setUint32(i * 4, v));
    return out;
}

// The rows of `columns` of the `width` x `lines` RGB raster, each pixel
// `across` times and each row `down` times, a filter byte (none) first.
function rows(rgb, width, lines, columns, across, down) {
    const stride = 1 + columns * across * 3;
    const raw = new Uint8Array(stride * lines * down);
    for (let y = 0; y < lines; ++y) {
        const row = raw.subarray(y * down * stride, (y * down + 1) * stride);
        for (let x = 0, p = 1; x < columns; ++x) {
            const at = (y * width + x) * 3;
            for (let k = 0; k < across; ++k, p += 3) row.set(rgb.subarray(at, at + 3), p);
        }
        for (let k = 1; k < down; ++k) raw.set(row, (y * down + k) * stride);
    }
    return raw;
}

// The PNG of `preview` (`width` x `lines` RGB) for the view options.
export function viewPng(preview, { width, lines, pictureWidth, aspectWidth, aspectHeight, swatches }) {
    const columns = swatches ? width : pictureWidth;
    const raw = rows(preview, width, lines, columns, aspectWidth, aspectHeight);
    const compressed = globalThis.pako.deflate(raw, { level: kLevel });
    const header = new Uint8Array(13);
    header.set(words(columns * aspectWidth, lines * aspectHeight));
    header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, no filter choice, not interlaced
    const physical = new Uint8Array(9);
    physical.set(words(kPixelsPerMetre, kPixelsPerMetre));
    physical[8] = 1;  // the unit is the metre
    const parts = [Uint8Array.from(kSignature), chunk('IHDR', header), chunk('pHYs', physical)];
    for (let at = 0; at < compressed.length; at += kIdatBytes) parts.push(chunk('IDAT', compressed.subarray(at, at + kIdatBytes)));
    parts.push(chunk('IEND', new Uint8Array(0)));
    const out = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
    parts.reduce((at, p) => { out.set(p, at); return at + p.length; }, 0);
    return out;
}
