import { startRoom } from './apiRooms.js';
import { HttpError, json, jsonObject, optionalText, type Handler } from './http.js';
import { checkRoomName, roomState, type Room } from './rooms.js';
import type { DevState } from './state.js';
import { texts } from './texts.js';

export const CONTROLS_PREFIX = '/__dev/';
const MAX_DELAY_MS = 60_000;

function bad(field: string): never {
  throw new HttpError(400, texts.badField(field));
}

function pathField(body: Record<string, unknown>): string {
  const value = body.path;
  if (typeof value !== 'string' || !value.startsWith('/')) bad('path');
  return value.split('?')[0]!;
}

function wholeField(body: Record<string, unknown>, field: string, min: number, max: number): number | undefined {
  const value = body[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) bad(field);
  return value;
}

function boolField(body: Record<string, unknown>, field: string): boolean | undefined {
  const value = body[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'boolean') bad(field);
  return value;
}

function methodField(body: Record<string, unknown>): string | undefined {
  return optionalText(body, 'method')?.toUpperCase();
}

/** Headers as an object or as [name, value] pairs (pairs keep repeats, e.g. several Set-Cookie). */
function headersField(body: Record<string, unknown>): Array<[string, string]> {
  const value = body.headers;
  if (value === undefined || value === null) return [];
  const pairs = Array.isArray(value) ? value : typeof value === 'object' ? Object.entries(value) : bad('headers');
  return pairs.map((pair: unknown) => {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== 'string' || typeof pair[1] !== 'string') {
      bad('headers');
    }
    return [pair[0], pair[1]] as [string, string];
  });
}

/** A text body goes out as it is; anything else as JSON. */
function failBody(value: unknown): { body: string; type: string } {
  if (value === undefined || value === null) return { body: '', type: 'text/plain; charset=utf-8' };
  if (typeof value === 'string') return { body: value, type: 'text/plain; charset=utf-8' };
  return { body: JSON.stringify(value), type: 'application/json; charset=utf-8' };
}

function roomField(state: DevState, body: Record<string, unknown>): { name: string; room: Room | null } {
  const name = checkRoomName(body.room);
  return { name, room: state.rooms.active(name) };
}

/** The test controls under /__dev/: fault injection, the request record, events and the media server's hooks. */
export function controlHandlers(state: DevState, reset: () => void): Record<string, Handler> {
  const ok = (extra: Record<string, unknown> = {}) => json(200, { ok: true, ...extra });
  return {
    'POST /__dev/fail': ({ body: raw }) => {
      const body = jsonObject(raw);
      const { body: text, type } = failBody(body.body);
      const headers = headersField(body);
      if (!headers.some(([n]) => n.toLowerCase() === 'content-type')) headers.unshift(['Content-Type', type]);
      state.faults.addFail({
        path: pathField(body),
        method: methodField(body),
        times: wholeField(body, 'times', 1, 1_000_000),
        status: wholeField(body, 'status', 100, 599) ?? 500,
        headers,
        body: text,
        drop: boolField(body, 'drop') ?? false,
      });
      return ok();
    },

    'POST /__dev/delay': ({ body: raw }) => {
      const body = jsonObject(raw);
      const ms = wholeField(body, 'ms', 0, MAX_DELAY_MS);
      if (ms === undefined) bad('ms');
      state.faults.addDelay({ path: pathField(body), method: methodField(body), times: wholeField(body, 'times', 1, 1_000_000), ms });
      return ok();
    },

    'GET /__dev/requests': ({ url }) => json(200, { requests: state.log.list(url.searchParams.get('prefix') ?? '') }),

    'POST /__dev/reset': () => {
      reset();
      return ok();
    },

    'POST /__dev/broadcast': ({ body: raw }) => {
      const text = optionalText(jsonObject(raw), 'text');
      if (text === undefined) bad('text');
      return ok({ sent: state.events.broadcast(text) });
    },

    'GET /__dev/state': () =>
      json(200, {
        rooms: state.rooms.list().map(roomState),
        sessions: state.sessions.count,
        wsClients: state.events.clients,
      }),

    // Sets up a room the way a test needs it: made when missing, then the given fields changed.
    'POST /__dev/room': ({ body: raw }) => {
      const body = jsonObject(raw);
      const found = roomField(state, body);
      const guestRoom = boolField(body, 'guestRoom');
      const room =
        found.room ?? startRoom(state, found.name, optionalText(body, 'organizer') ?? texts.defaultOrganizer, guestRoom ?? false);
      if (guestRoom !== undefined) room.guestRoom = guestRoom;
      if ('expiresAt' in body) room.expiresAt = body.expiresAt === null ? null : (wholeField(body, 'expiresAt', 0, 8.64e15) ?? bad('expiresAt'));
      if ('inviteCode' in body) {
        const code = body.inviteCode;
        if (code !== null && (typeof code !== 'string' || !/^\d{1,4}$/.test(code))) bad('inviteCode');
        room.inviteCode = code;
      }
      return ok({ room: roomState(room) });
    },

    // The media server saw a room come alive; a room not yet active starts and is announced.
    'POST /__dev/room-started': ({ body: raw }) => {
      const body = jsonObject(raw);
      const { name, room } = roomField(state, body);
      if (room) return ok({ started: false, room: roomState(room) });
      const organizer = optionalText(body, 'organizer') ?? texts.defaultOrganizer;
      return ok({ started: true, room: roomState(startRoom(state, name, organizer, false)) });
    },

    'POST /__dev/room-ended': ({ body: raw }) => {
      const { room } = roomField(state, jsonObject(raw));
      if (!room) return ok({ ended: false });
      room.participants.clear();
      state.rooms.end(room);
      return ok({ ended: true, room: roomState(room) });
    },

    'POST /__dev/media/joined': ({ body: raw }) => {
      const body = jsonObject(raw);
      const found = roomField(state, body);
      const identity = optionalText(body, 'identity');
      if (!identity) bad('identity');
      const name = optionalText(body, 'name') ?? identity;
      const room = found.room ?? startRoom(state, found.name, name, false);
      room.participants.set(identity, name);
      state.rooms.touch(room);
      return ok({ room: roomState(room) });
    },

    'POST /__dev/media/left': ({ body: raw }) => {
      const body = jsonObject(raw);
      const { room } = roomField(state, body);
      const identity = optionalText(body, 'identity');
      if (!identity) bad('identity');
      if (!room) return ok({ room: null });
      room.participants.delete(identity);
      state.rooms.touch(room);
      return ok({ room: roomState(room) });
    },
  };
}
