// A stand-in for the program's loopback server, for browser tests of the built web client without
// the program: its routing over a build output directory ("/" and /__health; a file of the tree;
// index.html for page routes; everything else to the backend), its content types and the headers
// it sets on relayed answers, plus the knobs tests need: a replaceable backend, per-path delays,
// a request log and a switchable tree.
import { readdir, readFile } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { uiDir } from './paths.mjs';

const PLAIN_TEXT = 'text/plain; charset=utf-8';
const PAGE_ROUTE_TYPE = 'text/html; charset=utf-8';
const CONTENT_TYPES = new Map([
  ['js', 'text/javascript; charset=utf-8'],
  ['mjs', 'text/javascript; charset=utf-8'],
  ['css', 'text/css; charset=utf-8'],
  ['html', 'text/html; charset=utf-8'],
  ['json', 'application/json'],
  ['svg', 'image/svg+xml'],
  ['png', 'image/png'],
  ['jpg', 'image/jpeg'],
  ['jpeg', 'image/jpeg'],
  ['webp', 'image/webp'],
  ['ico', 'image/x-icon'],
  ['woff', 'font/woff'],
  ['woff2', 'font/woff2'],
  ['webmanifest', 'application/manifest+json'],
]);

const SKIPPED_REQUEST = new Set(['host', 'connection', 'keep-alive', 'proxy-authenticate', 'proxy-authorization', 'te',
  'trailer', 'transfer-encoding', 'upgrade', 'content-length', 'accept-encoding']);
const SKIPPED_ANSWER = new Set(['connection', 'keep-alive', 'transfer-encoding', 'content-encoding', 'content-length']);
const PERMISSIONS_POLICY = 'camera=*, microphone=*, display-capture=*, fullscreen=*';

/** The content type of a relative path: by the text after its last ".", the whole path when none. */
export function contentTypeFor(relative) {
  const dot = relative.lastIndexOf('.');
  return CONTENT_TYPES.get(dot < 0 ? relative : relative.slice(dot + 1)) ?? 'application/octet-stream';
}

/** Every file below dir, keyed by its relative path with "/" separators. */
export async function readTree(dir) {
  const files = new Map();
  for (const entry of await readdir(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    files.set(path.relative(dir, full).split(path.sep).join('/'), await readFile(full));
  }
  return files;
}

/** The loopback server's decision for a request target: 'file', 'index' or 'backend', and the relative path. */
export function decide(files, target) {
  const relative = target.split('?')[0].replace(/^\/+/, '');
  if (files.has(relative)) return { kind: 'file', relative };
  const last = relative.slice(relative.lastIndexOf('/') + 1);
  if (!last.includes('.') && !relative.startsWith('api/') && files.has('index.html')) return { kind: 'index', relative };
  return { kind: 'backend', relative };
}

/** A Set-Cookie value as relayed: its Domain and SameSite attributes left out. */
export function rewriteSetCookie(cookie) {
  return cookie
    .split(';')
    .map((part) => part.trim())
    .filter((part) => !/^(domain|samesite)=/i.test(part))
    .join('; ');
}

function textAnswer(res, status, text) {
  res.writeHead(status, { 'Content-Type': PLAIN_TEXT, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

function unavailableBackend(_req, res) {
  textAnswer(res, 502, 'бэкенд недоступен: no backend');
}

/** A backend handler that relays to the development backend ({ port, ca }) as the program does. */
export function relayTo(backend) {
  return (req, res) => {
    const headers = {};
    for (let i = 0; i < req.rawHeaders.length; i += 2) {
      const name = req.rawHeaders[i];
      if (SKIPPED_REQUEST.has(name.toLowerCase())) continue;
      (headers[name] ??= []).push(req.rawHeaders[i + 1]);
    }
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (body.length > 0) headers['Content-Length'] = String(body.length);
      const out = https.request(
        {
          host: '127.0.0.1',
          port: backend.port,
          servername: 'localhost',
          method: req.method,
          path: req.url,
          ca: backend.ca,
          agent: false,
          headers: { ...headers, Host: `localhost:${backend.port}` },
        },
        (answer) => {
          const answerHeaders = [];
          let policyPlaced = false;
          for (let i = 0; i < answer.rawHeaders.length; i += 2) {
            const name = answer.rawHeaders[i];
            const lower = name.toLowerCase();
            if (SKIPPED_ANSWER.has(lower)) continue;
            if (lower === 'permissions-policy') {
              if (!policyPlaced) answerHeaders.push(name, PERMISSIONS_POLICY);
              policyPlaced = true;
              continue;
            }
            const value = lower === 'set-cookie' ? rewriteSetCookie(answer.rawHeaders[i + 1]) : answer.rawHeaders[i + 1];
            answerHeaders.push(name, value);
          }
          if (!policyPlaced) answerHeaders.push('Permissions-Policy', PERMISSIONS_POLICY);
          const parts = [];
          answer.on('data', (chunk) => parts.push(chunk));
          answer.on('end', () => {
            const data = Buffer.concat(parts);
            answerHeaders.push('Content-Length', String(data.length));
            res.writeHead(answer.statusCode ?? 502, answerHeaders);
            res.end(data);
          });
          answer.on('error', () => res.destroy());
        },
      );
      out.setTimeout(30_000, () => out.destroy(new Error('timeout')));
      out.on('error', (error) => {
        if (res.headersSent) return res.destroy();
        textAnswer(res, 502, `бэкенд недоступен: ${error.message}`);
      });
      out.end(body);
    });
  };
}

/**
 * Starts the stand-in on 127.0.0.1:`port` (0: a free one) over the tree `root`, relaying to
 * `backend` (a handler; by default every relayed request fails with 502). Returns { origin,
 * requests, delays, setTree, setFile, setBackend, stop }; `delays` maps a relative path to the
 * milliseconds before its answer.
 */
export async function startStandIn({ port = 0, root = uiDir, backend = unavailableBackend } = {}) {
  let files = await readTree(root);
  let handleBackend = backend;
  const requests = [];
  const delays = new Map();

  const server = http.createServer(async (req, res) => {
    const target = req.url ?? '/';
    const pathname = target.split('?')[0];
    const fixed = pathname === '/' || pathname === '/__health';
    if (fixed && req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD', 'Content-Length': 0 });
      return res.end();
    }
    if (pathname === '/__health') return textAnswer(res, 200, 'ok');
    const decision = pathname === '/' ? { kind: 'file', relative: 'index.html' } : decide(files, target);
    requests.push({ method: req.method, target, kind: decision.kind });
    const delay = delays.get(decision.relative);
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    if (res.destroyed) return;
    if (decision.kind === 'backend') return handleBackend(req, res);
    const relative = decision.kind === 'file' ? decision.relative : 'index.html';
    const bytes = files.get(relative);
    if (!bytes) return textAnswer(res, 404, `не найдено: ${relative}`);
    res.writeHead(200, { 'Content-Type': decision.kind === 'file' ? contentTypeFor(relative) : PAGE_ROUTE_TYPE, 'Content-Length': bytes.length });
    res.end(bytes);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });

  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    delays,
    async setTree(dir) {
      files = await readTree(dir);
    },
    setFile(relative, bytes) {
      files.set(relative, Buffer.from(bytes));
    },
    setBackend(fn) {
      handleBackend = fn;
    },
    stop() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
