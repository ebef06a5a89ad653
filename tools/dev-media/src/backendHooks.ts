import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const HOOK_TIMEOUT_MS = 5000;

/**
 * Tells the development backend who is in which room (POST /__dev/media/joined and /left), over
 * HTTPS trusting the development CA. Calls go out one at a time, in order; a failure is logged and
 * the call is not repeated.
 */
export class BackendHooks {
  private queue = Promise.resolve();
  private ca: Buffer | undefined;

  constructor(
    private readonly origin: string | null,
    private readonly caFile: string,
    private readonly log: (line: string) => void,
  ) {}

  joined(room: string, identity: string, name: string): void {
    this.post('/__dev/media/joined', { room, identity, name: name || undefined });
  }

  left(room: string, identity: string): void {
    this.post('/__dev/media/left', { room, identity });
  }

  /** Resolves once every call made so far is done. */
  settled(): Promise<void> {
    return this.queue;
  }

  private post(path: string, body: object): void {
    if (!this.origin) return;
    const url = new URL(path, this.origin);
    this.queue = this.queue.then(() =>
      this.send(url, JSON.stringify(body)).catch((err) => this.log(`backend ${path}: ${(err as Error).message}`)),
    );
  }

  private send(url: URL, body: string): Promise<void> {
    const secure = url.protocol === 'https:';
    if (secure && this.ca === undefined) this.ca = readFileSync(this.caFile);
    const options = {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) },
      timeout: HOOK_TIMEOUT_MS,
      agent: false,
      ...(secure ? { ca: this.ca } : {}),
    };
    return new Promise((resolve, reject) => {
      const req = (secure ? https : http).request(url, options, (res) => {
        res.resume();
        res.on('end', () =>
          res.statusCode && res.statusCode < 300 ? resolve() : reject(new Error(`answered ${res.statusCode}`)),
        );
      });
      req.on('timeout', () => req.destroy(new Error('no answer in time')));
      req.on('error', reject);
      req.end(body);
    });
  }
}
