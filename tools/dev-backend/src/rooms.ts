import { randomInt } from 'node:crypto';
import { HttpError } from './http.js';
import { texts } from './texts.js';

/** One conference: made and started at its first join, ended by POST /api/room/end or its time limit. */
export interface Room {
  id: string;
  name: string;
  createdAt: number;
  lastActiveAt: number | null;
  endedAt: number | null;
  organizer: string;
  guestRoom: boolean;
  expiresAt: number | null;
  /** Guests must give this code to join; null while the room asks for none. */
  inviteCode: string | null;
  /** Participants the media server reports as present: identity -> name. */
  participants: Map<string, string>;
}

export const ROOM_NAME_MAX = 64;
const ROOM_NAME_CHARS = /^[A-Za-z0-9_\-а-яА-ЯёЁ]+$/;

/** The room name of a request, trimmed and checked against the characters room creation keeps. */
export function checkRoomName(value: unknown): string {
  if (value === undefined || value === null) throw new HttpError(400, texts.roomMissing);
  if (typeof value !== 'string') throw new HttpError(400, texts.badField('room'));
  const name = value.trim();
  if (name === '') throw new HttpError(400, texts.roomMissing);
  if ([...name].length > ROOM_NAME_MAX) throw new HttpError(400, texts.roomTooLong);
  if (!ROOM_NAME_CHARS.test(name)) throw new HttpError(400, texts.roomBadChars);
  return name;
}

export function newInviteCode(): string {
  return String(randomInt(0, 10000)).padStart(4, '0');
}

/** All rooms ever made since the last reset; at most one active room per name. */
export class RoomBook {
  private rooms: Room[] = [];
  private seq = 0;

  constructor(private readonly now: () => number = Date.now) {}

  /** Ends every room whose time limit has passed, dated at that limit. */
  private sweep(): void {
    const now = this.now();
    for (const room of this.rooms) {
      if (room.endedAt === null && room.expiresAt !== null && room.expiresAt <= now) room.endedAt = room.expiresAt;
    }
  }

  active(name: string): Room | null {
    this.sweep();
    return this.rooms.find((r) => r.name === name && r.endedAt === null) ?? null;
  }

  latest(name: string): Room | null {
    this.sweep();
    return this.rooms.filter((r) => r.name === name).at(-1) ?? null;
  }

  start(name: string, organizer: string, guestTtlMinutes: number | null, now = this.now()): Room {
    const room: Room = {
      id: `room-${++this.seq}`,
      name,
      createdAt: now,
      lastActiveAt: now,
      endedAt: null,
      organizer,
      guestRoom: guestTtlMinutes !== null,
      expiresAt: guestTtlMinutes === null ? null : now + guestTtlMinutes * 60_000,
      inviteCode: null,
      participants: new Map(),
    };
    this.rooms.push(room);
    return room;
  }

  touch(room: Room, now = this.now()): void {
    room.lastActiveAt = now;
  }

  end(room: Room): void {
    if (room.endedAt === null) room.endedAt = this.now();
  }

  /** Newest activity first. */
  list(): Room[] {
    this.sweep();
    const at = (r: Room) => r.lastActiveAt ?? r.createdAt;
    return [...this.rooms].sort((a, b) => at(b) - at(a) || b.createdAt - a.createdAt);
  }

  reset(): void {
    this.rooms = [];
    this.seq = 0;
  }
}

const iso = (ms: number | null) => (ms === null ? null : new Date(ms).toISOString());

/** A room list entry in the snake_case form of GET /api/rooms. */
export function roomSummary(room: Room) {
  return {
    id: room.id,
    name: room.name,
    created_at: iso(room.createdAt),
    last_active_at: iso(room.lastActiveAt),
    ended_at: iso(room.endedAt),
    organizer: room.organizer,
    guest_room: room.guestRoom,
  };
}

/** Everything about a room, for the test controls. */
export function roomState(room: Room) {
  return {
    ...roomSummary(room),
    expires_at: iso(room.expiresAt),
    invite_code: room.inviteCode,
    participants: [...room.participants].map(([identity, name]) => ({ identity, name })),
  };
}
