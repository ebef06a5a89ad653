/** Loudness at or above this (in -dBov, RFC 6464: 0 loudest, 127 silence) counts as speech. */
const SPEECH_LEVEL = 50;
/** A participant stays a speaker this long after the last loud packet, so pauses between words do not flicker. */
const HOLD_MS = 1200;

/** The audio levels of one participant's microphone, from the audio-level header extension. */
export class SpeakerMeter {
  private lastLoudAt = -Infinity;
  private loudest = 127;
  private loudestAt = -Infinity;

  /** One packet's level: 0..127, where lower is louder. */
  observe(level: number, now = Date.now()): void {
    if (level <= SPEECH_LEVEL) this.lastLoudAt = now;
    if (level <= this.loudest || now - this.loudestAt > HOLD_MS) {
      this.loudest = level;
      this.loudestAt = now;
    }
  }

  /** Speaking, and how loud (linear, 0..1), as the speaker list reports it. */
  read(now = Date.now()): { active: boolean; level: number } {
    const active = now - this.lastLoudAt <= HOLD_MS;
    return { active, level: active ? Math.pow(10, -this.loudest / 20) : 0 };
  }

  silence(): void {
    this.lastLoudAt = -Infinity;
  }
}
