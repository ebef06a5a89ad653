import { expect, test } from 'vitest';
import type { RoomAccess } from '../api/types';
import { joinedRoom } from './joinedRoom';

const access = (room?: string): RoomAccess => ({
  token: 't', serverUrl: 'wss://m', room, roomExpiresAt: null, guestRoom: false, guestTtlMinutes: null, serverNow: null,
});

test.each([
  { title: 'the answer names the room', answered: 'Планёрка-отдела', asked: 'планёрка-отдела', room: 'Планёрка-отдела' },
  { title: 'the answer names none', answered: undefined, asked: 'abc', room: 'abc' },
  { title: 'an empty text is a name', answered: '', asked: 'abc', room: '' },
  { title: 'the answer names "0"', answered: '0', asked: 'abc', room: '0' },
])('$title -> "$room"', ({ answered, asked, room }) =>
  expect(joinedRoom(access(answered), asked)).toEqual({ ...access(answered), room }));
