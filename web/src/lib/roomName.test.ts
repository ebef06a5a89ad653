import { describe, expect, test } from 'vitest';
import { readRoomFromUrl, readRouteRoom } from './roomName';

describe('readRouteRoom', () => {
  test.each([
    { path: '/room/abc', room: 'abc' },
    { path: '/room/team_1-x', room: 'team_1-x' },
    { path: '/room/%D0%9F%D0%BB%D0%B0%D0%BD%D1%91%D1%80%D0%BA%D0%B0-%D0%BE%D1%82%D0%B4%D0%B5%D0%BB%D0%B0', room: 'Планёрка-отдела' },
    { path: '/room/team-%D0%9F%D0%BB%D0%B0%D0%BD%D1%91%D1%80%D0%BA%D0%B0', room: 'team-Планёрка' },
    { path: '/room/%D0%81%D0%B6', room: 'Ёж' },
    { path: '/room/abc/extra', room: 'abc' },
    { path: '/room/ab%20cd', room: 'ab' },
    { path: '/room/ab.png', room: 'ab' },
    { path: '/x/room/abc', room: 'abc' },
    { path: '/room//room/def', room: 'def' },
    { path: '/room/', room: null },
    { path: '/room/!', room: null },
    { path: '/rooms/abc', room: null },
    { path: '/', room: null },
    { path: '/room/ab%zz', room: null },
    { path: '/room/abc%', room: null },
    { path: '/room/%E0%A4%A', room: null },
    { path: '/room/%C3%A9t%C3%A9', room: null },
  ])('$path -> $room', ({ path, room }) => expect(readRouteRoom(path)).toBe(room));
});

describe('readRoomFromUrl', () => {
  test.each([
    { pathname: '/room/abc', search: '', room: 'abc' },
    { pathname: '/', search: '?room=%D0%9F%D0%BB%D0%B0%D0%BD%D1%91%D1%80%D0%BA%D0%B0', room: 'Планёрка' },
    { pathname: '/room/abc', search: '?room=other', room: 'other' },
    { pathname: '/room/abc', search: '?room=', room: 'abc' },
    { pathname: '/', search: '?room=a%20b!', room: 'a b!' },
    { pathname: '/', search: '', room: '' },
    { pathname: '/room/%zz', search: '', room: '' },
  ])('$pathname$search -> "$room"', ({ pathname, search, room }) =>
    expect(readRoomFromUrl({ pathname, search })).toBe(room));
});
