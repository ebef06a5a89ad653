// Reads the few header facts the tests check from PNG, WebP and ICO bytes.
import { inflateSync } from 'node:zlib';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PNG_COLOR_TYPES = { 0: 'grey', 2: 'rgb', 3: 'palette', 4: 'grey+alpha', 6: 'rgba' };

/** { width, height, color } of a PNG ('rgb', 'rgba', ...). */
export function pngInfo(bytes) {
  if (!bytes.subarray(0, 8).equals(PNG_SIGNATURE) || bytes.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error('not a PNG');
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), color: PNG_COLOR_TYPES[bytes[25]] };
}

/** The alpha of an 8-bit RGBA PNG's top-left pixel (0 transparent .. 255 opaque). */
export function pngCornerAlpha(bytes) {
  if (pngInfo(bytes).color !== 'rgba' || bytes[24] !== 8) throw new Error('not an 8-bit RGBA PNG');
  const idat = [];
  for (let at = 8; at < bytes.length; ) {
    const size = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + size));
    at += 12 + size;
  }
  // Every filter leaves the first pixel of the first row as stored: it has no left or upper neighbour.
  return inflateSync(Buffer.concat(idat))[1 + 3];
}

/** { width, height, lossless, alpha } of a WebP (simple lossless or extended format). */
export function webpInfo(bytes) {
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WEBP') throw new Error('not a WebP');
  const chunks = new Map();
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = bytes.readUInt32LE(at + 4);
    chunks.set(bytes.toString('latin1', at, at + 4), bytes.subarray(at + 8, at + 8 + size));
    at += 8 + size + (size & 1);
  }
  const vp8l = chunks.get('VP8L');
  if (chunks.has('VP8X')) {
    const x = chunks.get('VP8X');
    return {
      width: x.readUIntLE(4, 3) + 1,
      height: x.readUIntLE(7, 3) + 1,
      lossless: Boolean(vp8l) && !chunks.has('VP8 '),
      alpha: (x[0] & 0x10) !== 0 && (chunks.has('ALPH') || Boolean(vp8l)),
    };
  }
  if (vp8l) {
    if (vp8l[0] !== 0x2f) throw new Error('bad VP8L signature');
    const bits = vp8l.readUInt32LE(1);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1, lossless: true, alpha: ((bits >>> 28) & 1) === 1 };
  }
  const vp8 = chunks.get('VP8 ');
  if (!vp8) throw new Error('WebP without image data');
  return { width: vp8.readUInt16LE(6) & 0x3fff, height: vp8.readUInt16LE(8) & 0x3fff, lossless: false, alpha: false };
}

/** The [width, height] pairs of the images in an ICO file, in stored order. */
export function icoSizes(bytes) {
  if (bytes.readUInt16LE(0) !== 0 || bytes.readUInt16LE(2) !== 1) throw new Error('not an ICO');
  const sizes = [];
  for (let i = 0; i < bytes.readUInt16LE(4); i++) {
    const entry = 6 + 16 * i;
    sizes.push([bytes[entry] || 256, bytes[entry + 1] || 256]);
  }
  return sizes;
}
