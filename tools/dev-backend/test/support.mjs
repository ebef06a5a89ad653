// Shared pieces of the tests: dev certificates, a started backend, HTTPS requests with a cookie jar.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { repoRoot, startDevBackend } from '../dist/index.js';

export const certDir = path.join(repoRoot, '.dev', 'certs');
export const makeCertsScript = path.join(repoRoot, 'scripts', 'make-dev-certs.sh');
export const testDir = path.dirname(fileURLToPath(import.meta.url));

export function ensureCerts() {
  const needed = ['ca.pem', 'server.pem', 'server-key.pem', 'ca-bundle.pem'];
  if (!needed.every((f) => existsSync(path.join(certDir, f)))) {
    execFileSync('bash', [makeCertsScript], { stdio: 'pipe' });
  }
  return readFileSync(path.join(certDir, 'ca.pem'));
}

/** Starts a backend on a free port; the caller closes it. */
export async function start(options = {}) {
  const ca = ensureCerts();
  const backend = await startDevBackend({ port: 0, ...options });
  return { backend, ca, client: new Client(backend.origin, ca) };
}

/** One HTTPS exchange; resolves with status, headers and the body as text (and JSON when it parses). */
export function request(origin, ca, method, target, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const url = new URL(target, origin);
    const payload = body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body);
    const req = https.request(url, {
      method,
      ca,
      agent: false,
      headers: {
        ...(payload !== undefined && typeof body !== 'string' ? { 'content-type': 'application/json' } : {}),
        ...headers,
      },
    });
    req.on('response', (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

/** A client that keeps cookies like a browser would for one origin (paths respected, Max-Age=0 removes). */
export class Client {
  constructor(origin, ca) {
    this.origin = origin;
    this.ca = ca;
    this.jar = new Map(); // name -> { value, path }
  }

  cookieHeader(pathname) {
    return [...this.jar]
      .filter(([, c]) => pathname.startsWith(c.path))
      .map(([n, c]) => `${n}=${c.value}`)
      .join('; ');
  }

  async send(method, target, options = {}) {
    const pathname = new URL(target, this.origin).pathname;
    const cookie = this.cookieHeader(pathname);
    const headers = { ...(cookie ? { cookie } : {}), ...(options.headers ?? {}) };
    const res = await request(this.origin, this.ca, method, target, { ...options, headers });
    for (const line of res.headers['set-cookie'] ?? []) {
      const [pair, ...attrs] = line.split(';').map((s) => s.trim());
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq);
      const attr = (n) => attrs.find((a) => a.toLowerCase().startsWith(`${n}=`))?.split('=')[1];
      if (attr('max-age') === '0') this.jar.delete(name);
      else this.jar.set(name, { value: pair.slice(eq + 1), path: attr('path') ?? '/' });
    }
    return res;
  }

  get(target, options) {
    return this.send('GET', target, options);
  }

  post(target, body, options = {}) {
    return this.send('POST', target, { ...options, body });
  }
}

/** Opens the event channel and collects its text messages. */
export async function openEvents(backend, ca) {
  const ws = new WebSocket(backend.eventsUrl, { ca });
  const messages = [];
  const waiters = [];
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    messages.push(data.toString('utf8'));
    for (const w of waiters.splice(0)) w();
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  return {
    ws,
    messages,
    /** Waits until `count` messages have arrived (bounded by the test's own time-out). */
    async waitFor(count) {
      while (messages.length < count) await new Promise((r) => waiters.push(r));
      return messages.slice(0, count);
    },
    close: () => ws.terminate(),
  };
}
