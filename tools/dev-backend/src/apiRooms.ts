import { HttpError, errorReply, json, jsonObject, optionalText, type Handler } from './http.js';
import { closeMediaRoom } from './mediaRooms.js';
import { checkRoomName, newInviteCode, roomSummary, type Room } from './rooms.js';
import { newSecret } from './sessions.js';
import { principalOf, type DevState } from './state.js';
import { texts } from './texts.js';
import { roomToken, type Participant } from './token.js';

const NAME_MAX = 64;

/**
 * Starts a room and tells the event channel. Rooms of signed-in people ask guests for a code from
 * the start; a guest's room is a time-limited guest conference and asks for a code once one is made.
 */
export function startRoom(state: DevState, name: string, organizer: string, guest: boolean, now = state.now()): Room {
  const room = state.rooms.start(name, organizer, guest ? state.options.guestTtlMinutes : null, now);
  if (!guest) room.inviteCode = newInviteCode();
  state.events.roomStarted(room.name, room.organizer);
  return room;
}

/** The one active room of that name, or a 404 with the given text. */
function activeRoom(state: DevState, body: Record<string, unknown>, missing: string): Room {
  const room = state.rooms.active(checkRoomName(body.room));
  if (!room) throw new HttpError(404, missing);
  return room;
}

/** POST /api/token, GET /api/rooms, POST /api/room/end, POST /api/room/invite. */
export function roomHandlers(state: DevState): Record<string, Handler> {
  return {
    'POST /api/token': async (ctx) => {
      const body = jsonObject(ctx.body);
      const name = checkRoomName(body.room);
      const displayName = optionalText(body, 'displayName')?.trim() ?? '';
      const inviteCode = optionalText(body, 'inviteCode')?.trim() ?? '';
      if ([...displayName].length > NAME_MAX) return errorReply(400, texts.nameTooLong);

      const who = principalOf(state, ctx);
      // Signed-in people join under their account's name; a guest under the name given, or "Гость".
      const participant: Participant = who
        ? { identity: `${who.user.id}-${newSecret(4)}`, name: who.user.name }
        : { identity: `guest-${newSecret(6)}`, name: displayName || texts.guestName };

      const now = state.now();
      const found = state.rooms.active(name);
      if (found && !who && found.inviteCode !== null) {
        if (inviteCode === '') return errorReply(403, texts.codeRequired);
        if (inviteCode !== found.inviteCode) return errorReply(403, texts.codeWrong);
      }
      // Decided before the first await, so two first joins at once cannot start two rooms.
      if (found) state.rooms.touch(found, now);
      const room = found ?? startRoom(state, name, participant.name, !who, now);
      const token = await roomToken(state.options.lkKey, state.options.lkSecret, name, participant, room.expiresAt, now);

      return json(200, {
        token,
        serverUrl: state.options.mediaUrl,
        room: room.name,
        roomExpiresAt: room.expiresAt,
        guestRoom: room.guestRoom,
        guestTtlMinutes: room.guestRoom ? state.options.guestTtlMinutes : null,
        serverNow: now,
        identity: participant.identity,
        displayName: participant.name,
      });
    },

    'GET /api/rooms': (ctx) => {
      if (!principalOf(state, ctx)) return errorReply(401, texts.notSignedIn);
      const rooms = state.rooms.list();
      return json(200, {
        rooms: rooms.map(roomSummary),
        active: rooms.filter((r) => r.endedAt === null).map((r) => r.name),
      });
    },

    'POST /api/room/end': async (ctx) => {
      const body = jsonObject(ctx.body);
      const name = checkRoomName(body.room);
      const room = state.rooms.active(name) ?? state.rooms.latest(name);
      if (!room) return errorReply(404, texts.roomNotFound);
      // Whoever leaves last ends the room; while the media server still sees others, it stays.
      if (room.participants.size > 1) return errorReply(409, texts.roomStillBusy);
      const wasActive = room.endedAt === null;
      state.rooms.end(room);
      // An ended room holds nobody: the development media server disconnects whoever is still in it.
      if (wasActive) await closeMediaRoom(state.options.mediaUrl, room.name);
      return json(200, { ok: true, room: room.name, ended_at: new Date(room.endedAt!).toISOString() });
    },

    'POST /api/room/invite': (ctx) => {
      const room = activeRoom(state, jsonObject(ctx.body), texts.roomNotActive);
      room.inviteCode ??= newInviteCode();
      return json(200, { code: room.inviteCode, room: room.name });
    },
  };
}
