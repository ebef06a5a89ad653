// Room names keep ASCII letters, digits, "_", "-" and the Russian alphabet (ё included).
// The same set bounds a room name read from an address and one made from a title.
export const ROOM_NAME_CHARS = 'A-Za-z0-9_а-яА-ЯёЁ-';

const ROUTE_ROOM = new RegExp(`/room/([${ROOM_NAME_CHARS}]+)`);

/** The room named by a page path ("/room/<name>"), or null. */
export function readRouteRoom(pathname: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null; // a broken percent sequence names no room
  }
  const match = ROUTE_ROOM.exec(decoded);
  return match ? match[1] : null;
}

/** The room to prefill in the lobby: query "room" first, then the route's room, else "". */
export function readRoomFromUrl(loc: { pathname: string; search: string } = window.location): string {
  const fromQuery = new URLSearchParams(loc.search).get('room');
  if (fromQuery) return fromQuery;
  return readRouteRoom(loc.pathname) ?? '';
}
