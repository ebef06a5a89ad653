/** How long an ended room's media server gets to disconnect its participants before the answer goes out. */
const CLOSE_TIMEOUT_MS = 2000;

/**
 * Asks the development media server to disconnect everyone in a room that has just ended
 * (POST /__dev/rooms/NAME/close). Only a media server on this machine over plain ws is asked;
 * any failure is ignored, as when none runs.
 */
export async function closeMediaRoom(mediaUrl: string, room: string): Promise<void> {
  let url: URL;
  try {
    url = new URL(mediaUrl);
  } catch {
    return;
  }
  const loopback = ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);
  if (!loopback || (url.protocol !== 'ws:' && url.protocol !== 'http:')) return;
  const target = `http://${url.host}/__dev/rooms/${encodeURIComponent(room)}/close`;
  try {
    const res = await fetch(target, { method: 'POST', signal: AbortSignal.timeout(CLOSE_TIMEOUT_MS) });
    await res.arrayBuffer();
  } catch {
    // no media server there
  }
}
