// The pure pieces: key-frame detection that layer switches wait for, speaking from audio levels, settings.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { resolveOptions } from '../dist/options.js';
import { isKeyframeStart } from '../dist/keyframe.js';
import { SpeakerMeter } from '../dist/speakers.js';

describe('key frame starts', () => {
  const b = (...bytes) => Buffer.from(bytes);
  const cases = [
    // VP8: X=1 S=1 PID=0; I=1 with a 15-bit picture id; then the frame header's inverse key bit
    ['VP8 key frame, long picture id', 'video/VP8', b(0x90, 0x80, 0x81, 0x23, 0x10), true],
    ['VP8 delta frame', 'video/VP8', b(0x90, 0x80, 0x81, 0x23, 0x11), false],
    ['VP8 delta frame, no extension', 'video/VP8', b(0x10, 0x9d), false],
    ['VP8 key frame, no extension', 'video/VP8', b(0x10, 0x50), true],
    ['VP8 continuation packet', 'video/VP8', b(0x80, 0x80, 0x81, 0x23, 0x10), false],
    ['VP8 second partition', 'video/VP8', b(0x11, 0x10), false],
    ['VP8 with TL0PICIDX and TID', 'video/VP8', b(0x90, 0xe0, 0x05, 0x01, 0x40, 0x10), true],
    ['H.264 IDR', 'video/H264', b(0x65, 0x88), true],
    ['H.264 non-IDR slice', 'video/H264', b(0x41, 0x9a), false],
    ['H.264 STAP-A with SPS', 'video/h264', b(0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xce), true],
    ['H.264 STAP-A without', 'video/H264', b(0x78, 0x00, 0x02, 0x41, 0x9a), false],
    ['H.264 FU-A start of IDR', 'video/H264', b(0x7c, 0x85, 0x00), true],
    ['H.264 FU-A middle of IDR', 'video/H264', b(0x7c, 0x05, 0x00), false],
    ['VP9 start, not inter-predicted', 'video/VP9', b(0x08), true],
    ['VP9 start, inter-predicted', 'video/VP9', b(0x48), false],
    ['AV1 new coded video sequence', 'video/AV1', b(0x18), true],
    ['AV1 other', 'video/AV1', b(0x10), false],
    ['empty payload', 'video/VP8', b(), false],
  ];
  for (const [name, mime, payload, expected] of cases) {
    it(name, () => assert.equal(isKeyframeStart(mime, payload), expected));
  }
});

describe('speaker meter', () => {
  it('is active after a loud packet, for a while, then silent', () => {
    const m = new SpeakerMeter();
    assert.deepEqual(m.read(0), { active: false, level: 0 });
    m.observe(127, 0);
    assert.equal(m.read(10).active, false);
    m.observe(20, 100);
    const loud = m.read(150);
    assert.equal(loud.active, true);
    assert.ok(Math.abs(loud.level - 0.1) < 1e-9); // -20 dBov
    assert.equal(m.read(1200).active, true);
    assert.equal(m.read(1400).active, false);
  });

  it('counts background noise below speech as silence', () => {
    const m = new SpeakerMeter();
    for (let t = 0; t < 1000; t += 20) m.observe(70, t);
    assert.equal(m.read(1000).active, false);
  });

  it('goes silent at once when muted', () => {
    const m = new SpeakerMeter();
    m.observe(10, 0);
    m.silence();
    assert.equal(m.read(10).active, false);
  });
});

describe('settings', () => {
  it('take options over the environment over the defaults', () => {
    const env = { ZC_DEV_MEDIA_PORT: '7999', ZC_DEV_LK_KEY: 'k2', ZC_DEV_BACKEND_ORIGIN: 'https://localhost:1/x' };
    const o = resolveOptions({}, env);
    assert.equal(o.port, 7999);
    assert.equal(o.key, 'k2');
    assert.equal(o.secret, 'devsecret-devsecret-devsecret-devsecret');
    assert.equal(o.backendOrigin, 'https://localhost:1');
    assert.equal(resolveOptions({ port: 0, backendOrigin: null }, env).port, 0);
    assert.equal(resolveOptions({ backendOrigin: null }, env).backendOrigin, null);
    assert.equal(resolveOptions({}, {}).port, 7880);
    assert.equal(resolveOptions({}, { ZC_DEV_BACKEND_ORIGIN: 'none' }).backendOrigin, null);
  });

  it('refuse a bad port, a short secret and a backend that is no URL', () => {
    assert.throws(() => resolveOptions({}, { ZC_DEV_MEDIA_PORT: '70000' }), /ZC_DEV_MEDIA_PORT/);
    assert.throws(() => resolveOptions({ secret: 'short' }, {}), /32 characters/);
    assert.throws(() => resolveOptions({}, { ZC_DEV_BACKEND_ORIGIN: 'nope' }), /not a URL/);
  });
});
