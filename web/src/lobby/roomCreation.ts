import { ROOM_NAME_CHARS } from '../lib/roomName';

const NOT_KEPT = new RegExp(`[^${ROOM_NAME_CHARS}]`, 'g');
const MAX_ROOM_NAME = 64;
/** Unicode's own white-space set (U+0085 and the no-break spaces in it, U+FEFF not), unlike \s. */
const WHITE_SPACE_RUN = /\p{White_Space}+/gu;

/** A random room name: "meet-" and up to six base-36 digits of a random fraction. */
export function randomRoomName(random: () => number = Math.random): string {
  const digits = random().toString(36).split('.')[1] ?? '';
  return 'meet-' + digits.slice(0, 6);
}

/** The room name made from a free-text conference title. */
export function roomNameFromTitle(title: string, random: () => number = Math.random): string {
  const trimmed = title.trim();
  const name = trimmed.replace(WHITE_SPACE_RUN, '-').replace(NOT_KEPT, '').slice(0, MAX_ROOM_NAME);
  return name || randomRoomName(random);
}

/** What the invitation-code field keeps of a typed or pasted value: at most four digits. */
export function filterInviteCode(value: string): string {
  return value.replace(/[^0-9]/g, '').slice(0, 4);
}
