import { expect, test } from 'vitest';
import { isRoomActive, roomTimeText } from './recentRooms';

const room = (over: Record<string, unknown>) => ({ id: 1, name: 'a', created_at: '2024-03-05T07:08:09', ...over });

test.each([
  { title: 'listed as active, not ended', entry: room({}), active: ['a'], expected: true },
  { title: 'ended although listed as active', entry: room({ ended_at: '2024-03-05T08:00:00' }), active: ['a'], expected: false },
  { title: 'not listed as active', entry: room({}), active: ['b'], expected: false },
  { title: 'ended_at null counts as not ended', entry: room({ ended_at: null }), active: ['a'], expected: true },
])('$title', ({ entry, active, expected }) => expect(isRoomActive(entry, active)).toBe(expected));

test.each([
  { title: 'last activity wins', entry: room({ last_active_at: '2024-12-31T23:59:58' }), text: '31.12.2024, 23:59:58' },
  { title: 'created_at without last activity', entry: room({}), text: '05.03.2024, 07:08:09' },
  { title: 'created_at when last activity is null', entry: room({ last_active_at: null }), text: '05.03.2024, 07:08:09' },
])('$title', ({ entry, text }) => expect(roomTimeText(entry)).toBe(text));
