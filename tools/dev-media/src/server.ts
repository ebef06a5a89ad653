import http, { type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import { DisconnectReason } from '@livekit/protocol';
import { WebSocketServer, type WebSocket } from 'ws';
import { BackendHooks } from './backendHooks.js';
import type { DevMediaOptions } from './options.js';
import { Participant, type ClientSettings } from './participant.js';
import { Room } from './room.js';
import { runSession } from './session.js';
import { TokenError, verifyToken, type Grant } from './token.js';

export const LISTEN_HOST = '127.0.0.1';

/** Pages of any origin call the validation endpoints, so every answer allows them to read it. */
const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
};

function answer(res: ServerResponse, status: number, body: string, type = 'text/plain; charset=utf-8'): void {
  res.writeHead(status, { ...CORS, 'content-type': type, 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

function refuseUpgrade(socket: Duplex, status: number, text: string, body: string): void {
  socket.end(
    `HTTP/1.1 ${status} ${text}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
      `Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n${body}`,
  );
}

function settingsOf(url: URL): ClientSettings {
  return {
    autoSubscribe: url.searchParams.get('auto_subscribe') !== '0',
    clientProtocol: Number(url.searchParams.get('client_protocol') ?? 0) || 0,
  };
}

export interface MediaServer {
  port: number;
  rooms: Map<string, Room>;
  hooks: BackendHooks;
  close(): Promise<void>;
}

/**
 * Signalling on /rtc (LiveKit's one-socket-per-participant protocol, protobuf frames), its /rtc/validate,
 * /rtc/v1 refused with 404 so clients use /rtc, and the controls under /__dev/.
 */
export async function startServer(options: DevMediaOptions): Promise<MediaServer> {
  const log = (line: string) => {
    if (options.log) process.stdout.write(`[dev-media] ${line}\n`);
  };
  const hooks = new BackendHooks(options.backendOrigin, options.caFile, log);
  const rooms = new Map<string, Room>();
  const wss = new WebSocketServer({ noServer: true, maxPayload: 16 * 1024 * 1024 });

  const roomFor = (name: string): Room => {
    let room = rooms.get(name);
    if (!room) {
      room = new Room(name, {
        joined: (r, p) => {
          log(`${r.name}: ${p.identity} joined (${r.participants.size} in the room)`);
          hooks.joined(r.name, p.identity, p.grant.name);
        },
        left: (r, p) => {
          log(`${r.name}: ${p.identity} left (${r.participants.size} in the room)`);
          hooks.left(r.name, p.identity);
        },
        empty: (r) => {
          if (rooms.get(r.name) === r) rooms.delete(r.name);
        },
      });
      rooms.set(name, room);
    }
    return room;
  };

  const admit = (ws: WebSocket, grant: Grant, url: URL) => {
    const room = roomFor(grant.room);
    const p = new Participant(grant, settingsOf(url), ws, {
      trackPublished: (owner, track) => room.trackPublished(owner, track),
      trackUnpublished: (owner, track) => room.trackUnpublished(owner, track),
      changed: (owner) => room.participantChanged(owner),
      data: (from, label, data) => room.relayData(from, label, data),
      failed: (who, err) => log(`${room.name}: ${who.identity}: ${err.message}`),
    });
    runSession(ws, room, p, log);
    room.join(p);
  };

  const server = http.createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const path = url.pathname.replace(/\/+$/, '');
    if (req.method === 'OPTIONS') return answer(res, 204, '');
    if (path === '/rtc/validate' && req.method === 'GET') {
      try {
        await verifyToken(url.searchParams.get('access_token'), options.key, options.secret);
        return answer(res, 200, 'success');
      } catch (err) {
        return answer(res, 401, (err as Error).message);
      }
    }
    const close = /^\/__dev\/rooms\/([^/]+)\/close$/.exec(path);
    if (close && req.method === 'POST') {
      const name = decodeURIComponent(close[1]!);
      const closed = rooms.get(name)?.closeAll(DisconnectReason.ROOM_DELETED) ?? 0;
      log(`${name}: closed, ${closed} disconnected`);
      return answer(res, 200, JSON.stringify({ ok: true, room: name, disconnected: closed }), 'application/json');
    }
    if (path === '/__dev/state' && req.method === 'GET') {
      const state = [...rooms.values()].map((r) => ({
        name: r.name,
        sid: r.sid,
        participants: [...r.participants.values()].map((p) => ({
          identity: p.identity,
          sid: p.sid,
          name: p.grant.name,
          tracks: [...p.tracks.values()].map((t) => ({ sid: t.sid, kind: t.kind, source: t.info.source, muted: t.info.muted, mimeType: t.mimeType })),
          subscriptions: [...p.subscriptions.values()].map((d) => ({ sid: d.track.sid, layer: d.layer })),
        })),
      }));
      return answer(res, 200, JSON.stringify({ rooms: state }), 'application/json');
    }
    // "/rtc/v1/validate" included: a 404 here tells clients to fall back to /rtc
    return answer(res, 404, '404 page not found');
  });

  server.on('upgrade', async (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    socket.on('error', () => {});
    const url = new URL(req.url ?? '/', 'http://localhost');
    const path = url.pathname.replace(/\/+$/, '');
    if (path !== '/rtc') return refuseUpgrade(socket, 404, 'Not Found', '404 page not found');
    let grant: Grant;
    try {
      grant = await verifyToken(url.searchParams.get('access_token'), options.key, options.secret);
    } catch (err) {
      const message = err instanceof TokenError ? err.message : 'invalid token';
      log(`refused a connection: ${message}`);
      return refuseUpgrade(socket, 401, 'Unauthorized', message);
    }
    if (url.searchParams.get('reconnect') === '1') {
      // A session is not resumed here: refusing it makes the client start a new one.
      return refuseUpgrade(socket, 404, 'Not Found', 'the session cannot be resumed');
    }
    wss.handleUpgrade(req, socket, head, (ws) => admit(ws, grant, url));
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, LISTEN_HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const port = (server.address() as AddressInfo).port;
  log(`listening on ws://${LISTEN_HOST}:${port}`);

  return {
    port,
    rooms,
    hooks,
    close: async () => {
      for (const room of [...rooms.values()]) room.closeAll(DisconnectReason.SERVER_SHUTDOWN);
      await hooks.settled();
      for (const ws of wss.clients) ws.terminate();
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
