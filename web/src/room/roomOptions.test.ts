import { afterEach, expect, test } from 'vitest';
import { buildRoomOptions, codecLabel, readVideoCodec, storeVideoCodec } from './roomOptions';

afterEach(() => window.localStorage.clear());

test.each([
  { stored: null, codec: 'vp8', simulcast: true },
  { stored: 'vp8', codec: 'vp8', simulcast: true },
  { stored: 'h264', codec: 'h264', simulcast: true },
  { stored: 'vp9', codec: 'vp9', simulcast: false },
  { stored: 'av1', codec: 'av1', simulcast: false },
  { stored: 'AV1', codec: 'vp8', simulcast: true },
  { stored: 'H264', codec: 'vp8', simulcast: true },
  { stored: 'h265', codec: 'vp8', simulcast: true },
  { stored: '', codec: 'vp8', simulcast: true },
])('stored $stored -> codec $codec, simulcast $simulcast', ({ stored, codec, simulcast }) => {
  if (stored !== null) window.localStorage.setItem('zc_video_codec', stored);
  expect(readVideoCodec()).toBe(codec);
  const options = buildRoomOptions();
  expect(options.publishDefaults?.videoCodec).toBe(codec);
  expect(options.publishDefaults?.simulcast).toBe(simulcast);
});

test('every other option is fixed, the same for every codec', () => {
  const plain = (value: unknown) => JSON.parse(JSON.stringify(value));
  storeVideoCodec('av1');
  const av1 = plain(buildRoomOptions());
  storeVideoCodec('vp8');
  const vp8 = plain(buildRoomOptions());
  expect(vp8).toEqual({
    dynacast: true,
    adaptiveStream: { pauseVideoInBackground: true },
    videoCaptureDefaults: { resolution: { width: 1280, height: 720, frameRate: 30, aspectRatio: 16 / 9 } },
    publishDefaults: {
      simulcast: true,
      videoCodec: 'vp8',
      videoSimulcastLayers: [
        { width: 320, height: 180, encoding: { maxBitrate: 160_000, maxFramerate: 20 } },
        { width: 640, height: 360, encoding: { maxBitrate: 450_000, maxFramerate: 20 } },
        { width: 1280, height: 720, encoding: { maxBitrate: 1_700_000, maxFramerate: 30 } },
      ].map((layer) => expect.objectContaining(layer)),
      videoEncoding: { maxBitrate: 1_700_000, maxFramerate: 30 },
      degradationPreference: 'balanced',
      backupCodec: false,
      stopMicTrackOnMute: false,
    },
  });
  expect({ ...av1.publishDefaults, simulcast: true, videoCodec: 'vp8' }).toEqual(vp8.publishDefaults);
});

test('each entry reads the codec stored at that moment', () => {
  storeVideoCodec('h264');
  expect(buildRoomOptions().publishDefaults?.videoCodec).toBe('h264');
  storeVideoCodec('vp9');
  expect(buildRoomOptions().publishDefaults?.videoCodec).toBe('vp9');
  expect(window.localStorage.getItem('zc_video_codec')).toBe('vp9');
});

test.each([
  { value: 'vp8', label: 'VP8 (совместимый, низкий CPU)' },
  { value: 'h264', label: 'H.264 (аппаратное ускорение)' },
  { value: 'vp9', label: 'VP9 (SVC, эффективный, выше CPU)' },
  { value: 'av1', label: 'AV1 (SVC, лучший, высокий CPU)' },
  { value: 'VP8', label: undefined },
  { value: 'h265', label: undefined },
])('label of $value', ({ value, label }) => expect(codecLabel(value)).toBe(label));
