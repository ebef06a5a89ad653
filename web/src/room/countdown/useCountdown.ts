import { useEffect, useRef, useState } from 'react';
import { clockOffset, secondsLeftAt } from './countdown';

/**
 * Whole seconds before the room's time limit by the backend's clock, or null without a limit.
 * The clock offset is taken once when the countdown starts; at 0 `onExpired` runs.
 */
export function useCountdown(expiresAt: number | null, serverNow: number | null, onExpired: () => void): number | null {
  const [secondsLeft, setSecondsLeft] = useState<number | null>(null);
  const expired = useRef(onExpired);
  expired.current = onExpired;

  useEffect(() => {
    if (!expiresAt) {
      setSecondsLeft(null);
      return;
    }
    const offset = clockOffset(serverNow, Date.now());
    const tick = () => {
      const left = secondsLeftAt(expiresAt, Date.now(), offset);
      setSecondsLeft(left);
      if (left <= 0) expired.current();
    };
    tick();
    const timer = window.setInterval(tick, 1000);
    return () => window.clearInterval(timer);
  }, [expiresAt, serverNow]);

  return secondsLeft;
}
