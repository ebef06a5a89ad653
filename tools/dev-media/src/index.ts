import { resolveOptions, type DevMediaOptions } from './options.js';
import { startServer } from './server.js';

export { resolveOptions, repoRoot, type DevMediaOptions } from './options.js';
export { verifyToken, TokenError, type Grant } from './token.js';

export interface DevMedia {
  /** The address clients connect to: ws://127.0.0.1:PORT. */
  url: string;
  port: number;
  options: DevMediaOptions;
  /** Rooms with their participants, as GET /__dev/state shows them. */
  state(): Promise<unknown>;
  close(): Promise<void>;
}

/** Starts a development media server on 127.0.0.1. */
export async function startDevMedia(given: Partial<DevMediaOptions> = {}): Promise<DevMedia> {
  const options = resolveOptions(given);
  const server = await startServer(options);
  const url = `ws://127.0.0.1:${server.port}`;
  return {
    url,
    port: server.port,
    options,
    state: async () => (await fetch(`http://127.0.0.1:${server.port}/__dev/state`)).json(),
    close: () => server.close(),
  };
}
