import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { EventHub } from './events.js';
import { FaultBook, RequestLog, type RecordedRequest } from './faults.js';
import { resolveOptions, type DevBackendOptions } from './options.js';
import { RoomBook } from './rooms.js';
import { createHandlers } from './server.js';
import { Sessions } from './sessions.js';
import { SsoBook } from './ssoBook.js';
import type { DevState } from './state.js';

export { DEMO_ACCOUNTS } from './sessions.js';
export { resolveOptions, repoRoot, type DevBackendOptions } from './options.js';
export type { RecordedRequest } from './faults.js';

export const LISTEN_HOST = '127.0.0.1';

export interface DevBackend {
  /** https://HOST:PORT, HOST being publicHost (localhost unless set). */
  origin: string;
  port: number;
  /** The event channel's URL. */
  eventsUrl: string;
  /** The CA that signed the server certificate, for clients to trust. */
  caFile: string;
  options: DevBackendOptions;
  /** Sends one text frame to every event channel connection; returns how many got it. */
  broadcast(text: string): number;
  /** Forgets rooms, sessions, sign-on exchanges, fault rules and recorded requests. */
  reset(): void;
  requests(prefix?: string): RecordedRequest[];
  close(): Promise<void>;
}

/** Starts a dev backend on 127.0.0.1 over HTTPS with the dev certificates. */
export async function startDevBackend(given: Partial<DevBackendOptions> = {}): Promise<DevBackend> {
  const options = resolveOptions(given);
  const certFile = (name: string) => {
    const file = path.join(options.certDir, name);
    try {
      return readFileSync(file);
    } catch (err) {
      throw new Error(`${file}: ${(err as Error).message} (make it with: bash scripts/make-dev-certs.sh)`);
    }
  };
  const tls = { cert: certFile('server.pem'), key: certFile('server-key.pem') };

  const now = () => Date.now();
  const events = new EventHub();
  const state: DevState = {
    options,
    origin: '',
    sessions: new Sessions(),
    rooms: new RoomBook(now),
    sso: new SsoBook(now),
    events,
    faults: new FaultBook(),
    log: new RequestLog(),
    now,
  };
  const reset = () => {
    state.sessions.reset();
    state.rooms.reset();
    state.sso.reset();
    state.faults.reset();
    state.log.reset();
  };

  const server = createServer({ ...tls, minVersion: 'TLSv1.2' });
  server.keepAliveTimeout = 5000;
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, LISTEN_HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const port = (server.address() as AddressInfo).port;
  state.origin = `https://${options.publicHost}:${port}`;

  const handlers = createHandlers(state, reset);
  server.on('request', handlers.onRequest);
  server.on('upgrade', handlers.onUpgrade);
  server.on('tlsClientError', () => {});

  return {
    origin: state.origin,
    port,
    eventsUrl: `wss://${options.publicHost}:${port}/ws-events`,
    caFile: path.join(options.certDir, 'ca.pem'),
    options,
    broadcast: (text) => events.broadcast(text),
    reset,
    requests: (prefix) => state.log.list(prefix),
    close: () =>
      new Promise<void>((resolve) => {
        events.close();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
