/**
 * Whether an RTP payload starts a key frame, for the codecs a layer switch has to wait for.
 * VP8: RFC 7741 descriptor, then the inverse key-frame bit of the frame header.
 * H.264: an IDR or SPS unit, alone, in a STAP-A or at the start of an FU-A.
 * VP9: start of a frame that is not inter-predicted. AV1: the N bit, a new coded video sequence.
 */
export function isKeyframeStart(mimeType: string, payload: Buffer): boolean {
  switch (mimeType.toLowerCase()) {
    case 'video/vp8':
      return vp8Keyframe(payload);
    case 'video/h264':
      return h264Keyframe(payload);
    case 'video/vp9':
      return payload.length > 0 && (payload[0]! & 0x40) === 0 && (payload[0]! & 0x08) !== 0;
    case 'video/av1':
      return payload.length > 0 && (payload[0]! & 0x08) !== 0;
    default:
      return true;
  }
}

function vp8Keyframe(p: Buffer): boolean {
  if (p.length < 1) return false;
  const first = p[0]!;
  const start = (first & 0x10) !== 0;
  const partition = first & 0x07;
  if (!start || partition !== 0) return false;
  let i = 1;
  if (first & 0x80) {
    if (p.length <= i) return false;
    const x = p[i++]!;
    if (x & 0x80) {
      if (p.length <= i) return false;
      i += p[i]! & 0x80 ? 2 : 1;
    }
    if (x & 0x40) i += 1;
    if (x & 0x30) i += 1;
  }
  if (p.length <= i) return false;
  return (p[i]! & 0x01) === 0;
}

function h264Keyframe(p: Buffer): boolean {
  if (p.length < 1) return false;
  const type = p[0]! & 0x1f;
  if (type === 5 || type === 7) return true;
  if (type === 24) {
    let i = 1;
    while (i + 2 < p.length) {
      const size = p.readUInt16BE(i);
      const nal = p[i + 2]! & 0x1f;
      if (nal === 5 || nal === 7) return true;
      i += 2 + size;
    }
    return false;
  }
  if (type === 28 && p.length > 1) {
    const fu = p[1]!;
    const nal = fu & 0x1f;
    return (fu & 0x80) !== 0 && (nal === 5 || nal === 7);
  }
  return false;
}
