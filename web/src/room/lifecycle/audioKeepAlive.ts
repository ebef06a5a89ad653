// An inaudible tone for the whole stay keeps the page's audio running while it is in the background.
import type { Room } from 'livekit-client';

const TONE_HZ = 20_000;
const TONE_GAIN = 0.0001;

const nothing = () => {};

type AudioContextClass = typeof AudioContext;

function audioContextClass(): AudioContextClass | undefined {
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

/** Starts the tone and resumes its context on every visibility change; returns its stop. */
export function startKeepAliveTone(): () => void {
  const Context = audioContextClass();
  if (!Context) return nothing;
  try {
    const context = new Context();
    const gain = context.createGain();
    gain.gain.value = TONE_GAIN;
    const oscillator = context.createOscillator();
    oscillator.type = 'sine';
    oscillator.frequency.value = TONE_HZ;
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start();
    const resume = () => {
      if (context.state === 'suspended') context.resume().catch(() => {});
    };
    resume();
    document.addEventListener('visibilitychange', resume);
    return () => {
      document.removeEventListener('visibilitychange', resume);
      try {
        oscillator.stop();
        oscillator.disconnect();
        gain.disconnect();
      } catch {
        // already stopped
      }
      context.close().catch(() => {});
    };
  } catch {
    return nothing;
  }
}

/**
 * The tone for a room, and a nudge on window focus: while the page is visible one synthetic
 * "visibilitychange" makes every visibility listener (tone, wake lock) run again.
 */
export function startAudioKeepAlive(room: Room | undefined | null): () => void {
  if (!room) return nothing;
  const stopTone = startKeepAliveTone();
  const nudge = () => {
    if (document.visibilityState === 'visible') document.dispatchEvent(new Event('visibilitychange'));
  };
  window.addEventListener('focus', nudge);
  return () => {
    window.removeEventListener('focus', nudge);
    stopTone();
  };
}
