// Sound files for Chromium's fake microphone: a steady tone (a participant who speaks without a
// pause) and silence (one who never speaks). Chromium loops the file.
import { mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const RATE = 48_000;

function wav(seconds, sample) {
  const count = RATE * seconds;
  const data = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i += 1) data.writeInt16LE(Math.round(sample(i / RATE) * 32767), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVE', 8);
  head.write('fmt ', 12);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

/** Writes both files into a fresh temporary directory: { tone, silence, dir }. */
export function writeFakeAudio() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'zc-room-audio-'));
  const tone = path.join(dir, 'tone.wav');
  const silence = path.join(dir, 'silence.wav');
  writeFileSync(tone, wav(4, (t) => 0.6 * Math.sin(2 * Math.PI * 440 * t)));
  writeFileSync(silence, wav(4, () => 0));
  return { tone, silence, dir };
}
