import type { RoomSummary } from '../api/types';

export const RECENT_ROOMS_SHOWN = 8;

/** A listed room is active when it has not ended and the backend names it among the active rooms. */
export function isRoomActive(room: RoomSummary, activeNames: readonly string[]): boolean {
  return !room.ended_at && activeNames.includes(room.name);
}

/** The time shown for a listed room: its last activity, else its creation, in the ru-RU form. */
export function roomTimeText(room: RoomSummary): string {
  return new Date(room.last_active_at || room.created_at).toLocaleString('ru-RU');
}
