// The time-limit countdown in plain numbers: server-clock offset, seconds left and their display.
import { roomTexts } from '../roomTexts';

/** From 300 seconds left on the countdown warns. */
export const WARN_SECONDS = 300;

/** The guest conference's length when the backend named none. */
const DEFAULT_GUEST_MINUTES = 30;

/** How far the backend's clock runs ahead of ours; 0 without its clock. */
export function clockOffset(serverNow: number | null, localNow: number): number {
  return serverNow ? serverNow - localNow : 0;
}

export function secondsLeftAt(expiresAt: number, localNow: number, offset: number): number {
  return Math.max(0, Math.floor((expiresAt - (localNow + offset)) / 1000));
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** Minutes are not capped at an hour: 4500 s is 75:00. */
export function formatCountdown(seconds: number): string {
  return `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}`;
}

export function countdownTitle(guestRoom: boolean, guestTtlMinutes: number | null): string {
  return guestRoom ? roomTexts.timerGuestTitle(guestTtlMinutes ?? DEFAULT_GUEST_MINUTES) : roomTexts.timerLimitTitle;
}
