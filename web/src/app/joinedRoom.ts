import type { RoomAccess } from '../api/types';

/** The room as the backend answered it; the name asked for only when the answer names none. */
export function joinedRoom(access: RoomAccess, asked: string): RoomAccess & { room: string } {
  return { ...access, room: access.room ?? asked };
}
