import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer } from 'ws';

export const EVENTS_PATH = '/ws-events';

/** The event channel: says hello to every new connection and broadcasts text frames to all. */
export class EventHub {
  private readonly wss = new WebSocketServer({ noServer: true });

  constructor() {
    this.wss.on('connection', (socket) => {
      socket.on('error', () => socket.terminate());
      socket.send(JSON.stringify({ type: 'hello' }));
    });
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    this.wss.handleUpgrade(req, socket, head, (ws) => this.wss.emit('connection', ws, req));
  }

  /** Sends one text frame to every open connection; returns how many got it. */
  broadcast(text: string): number {
    let sent = 0;
    for (const client of this.wss.clients) {
      if (client.readyState === WebSocket.OPEN) {
        client.send(text);
        sent++;
      }
    }
    return sent;
  }

  roomStarted(room: string, organizer: string): number {
    return this.broadcast(JSON.stringify({ type: 'room_started', room, organizer }));
  }

  get clients(): number {
    return this.wss.clients.size;
  }

  close(): void {
    for (const client of this.wss.clients) client.terminate();
    this.wss.close();
  }
}
