import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Duplex } from 'node:stream';
import { setTimeout as sleep } from 'node:timers/promises';
import { authHandlers } from './apiAuth.js';
import { roomHandlers } from './apiRooms.js';
import { ssoHandlers } from './apiSso.js';
import { CONTROLS_PREFIX, controlHandlers } from './controls.js';
import { EVENTS_PATH } from './events.js';
import { failReply, type FailRule } from './faults.js';
import { HttpError, errorReply, parseCookies, readBody, send, type Handler, type Reply } from './http.js';
import { idpHandlers } from './idp.js';
import type { DevState } from './state.js';
import { texts } from './texts.js';
import { FILES_PREFIX, MANIFEST_PATH, manifestHandler, updateFile } from './updates.js';

/** Routes by path, then by method; GET routes answer HEAD too. */
class Router {
  private readonly byPath = new Map<string, Map<string, Handler>>();

  add(handlers: Record<string, Handler>): this {
    for (const [key, handler] of Object.entries(handlers)) {
      const [method, path] = key.split(' ') as [string, string];
      if (!this.byPath.has(path)) this.byPath.set(path, new Map());
      this.byPath.get(path)!.set(method, handler);
    }
    return this;
  }

  find(method: string, path: string): Handler | 'method' | null {
    const methods = this.byPath.get(path);
    if (!methods) return null;
    return methods.get(method === 'HEAD' ? 'GET' : method) ?? 'method';
  }

  allowed(path: string): string {
    const methods = [...(this.byPath.get(path)?.keys() ?? [])];
    if (methods.includes('GET')) methods.push('HEAD');
    return methods.join(', ');
  }
}

function notFound(pathname: string): Reply {
  if (pathname.startsWith('/api/') || pathname.startsWith(CONTROLS_PREFIX)) return errorReply(404, texts.notFound);
  return { status: 404, headers: [['Content-Type', 'text/plain; charset=utf-8']], body: `${texts.notFound}\n` };
}

function rawHeaderPairs(raw: string[]): Array<[string, string]> {
  const pairs: Array<[string, string]> = [];
  for (let i = 0; i + 1 < raw.length; i += 2) pairs.push([raw[i]!, raw[i + 1]!]);
  return pairs;
}

function parseUrl(req: IncomingMessage): URL | null {
  try {
    return new URL(req.url ?? '/', 'https://dev-backend.invalid');
  } catch {
    return null;
  }
}

/** The request and upgrade handlers of one dev backend. */
export function createHandlers(state: DevState, reset: () => void) {
  const router = new Router()
    .add(authHandlers(state))
    .add(roomHandlers(state))
    .add(ssoHandlers(state))
    .add(idpHandlers(state))
    .add({ [`GET ${MANIFEST_PATH}`]: manifestHandler(state) })
    .add(controlHandlers(state, reset));

  const logLine = (method: string, target: string, status: number | string) => {
    if (state.options.log) process.stdout.write(`[dev-backend] ${method} ${target} -> ${status}\n`);
  };

  /** Records the request and applies a set delay; gives the fail rule to answer with, if any. */
  async function intercept(req: IncomingMessage, pathname: string, body: Buffer): Promise<FailRule | null> {
    const method = req.method ?? 'GET';
    if (pathname.startsWith(CONTROLS_PREFIX)) return null;
    state.log.add({
      time: new Date(state.now()).toISOString(),
      method,
      path: req.url ?? '/',
      headers: { ...req.headers },
      rawHeaders: rawHeaderPairs(req.rawHeaders),
      body: body.toString('utf8'),
    });
    const delay = state.faults.takeDelay(method, pathname);
    if (delay > 0) await sleep(delay);
    return state.faults.takeFail(method, pathname);
  }

  async function answer(req: IncomingMessage, url: URL, body: Buffer): Promise<Reply> {
    const method = req.method ?? 'GET';
    if (url.pathname.startsWith(FILES_PREFIX) && (method === 'GET' || method === 'HEAD')) {
      return updateFile(state, url.pathname);
    }
    const route = router.find(method, url.pathname);
    if (route === null) return notFound(url.pathname);
    if (route === 'method') {
      return errorReply(405, texts.methodNotAllowed, [['Allow', router.allowed(url.pathname)]]);
    }
    try {
      return await route({ req, url, body, cookies: parseCookies(req.headers.cookie) });
    } catch (err) {
      if (err instanceof HttpError) return errorReply(err.status, err.message, err.headers);
      process.stderr.write(`[dev-backend] ${method} ${url.pathname}: ${(err as Error).stack ?? err}\n`);
      return errorReply(500, texts.internal);
    }
  }

  async function onRequest(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = parseUrl(req);
    const body = await readBody(req).catch(() => null);
    if (!url) return send(res, errorReply(400, texts.notFound));
    if (body === null) {
      logLine(req.method ?? '?', req.url ?? '', 413);
      res.setHeader('Connection', 'close');
      return send(res, errorReply(413, texts.tooLarge));
    }
    const fail = await intercept(req, url.pathname, body);
    if (fail?.drop) {
      logLine(req.method ?? '?', req.url ?? '', 'dropped');
      req.socket.destroy();
      return;
    }
    const reply = fail ? failReply(fail) : await answer(req, url, body);
    logLine(req.method ?? '?', req.url ?? '', reply.status);
    send(res, reply);
  }

  async function onUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    socket.on('error', () => socket.destroy());
    const url = parseUrl(req);
    if (url?.pathname !== EVENTS_PATH) {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    const fail = await intercept(req, url.pathname, Buffer.alloc(0));
    if (fail?.drop) return void socket.destroy();
    if (fail) {
      // A refused handshake: the status and body of the rule, as an ordinary HTTP answer.
      const body = Buffer.from(fail.body);
      const lines = [`HTTP/1.1 ${fail.status} Refused`, ...fail.headers.map(([n, v]) => `${n}: ${v}`)];
      lines.push(`Content-Length: ${body.length}`, 'Connection: close', '', '');
      socket.end(Buffer.concat([Buffer.from(lines.join('\r\n')), body]));
      logLine('GET', req.url ?? '', fail.status);
      return;
    }
    logLine('GET', req.url ?? '', 101);
    state.events.upgrade(req, socket, head);
  }

  return {
    onRequest: (req: IncomingMessage, res: ServerResponse) => {
      onRequest(req, res).catch((err) => {
        process.stderr.write(`[dev-backend] ${(err as Error).stack ?? err}\n`);
        if (!res.headersSent) send(res, errorReply(500, texts.internal));
        else res.destroy();
      });
    },
    onUpgrade: (req: IncomingMessage, socket: Duplex, head: Buffer) => {
      onUpgrade(req, socket, head).catch(() => socket.destroy());
    },
  };
}
