// A stand-in for the desktop program's loopback server, used until the program is built: serves
// ../ui with the same rules (file; index.html for page routes; everything else to the backend).
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { LOOPBACK_PORT, uiDir } from './paths.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

const DROPPED_REQUEST = new Set(['host', 'connection', 'keep-alive', 'proxy-authenticate', 'proxy-authorization', 'te',
  'trailer', 'transfer-encoding', 'upgrade', 'content-length', 'accept-encoding']);
const DROPPED_ANSWER = new Set(['connection', 'keep-alive', 'transfer-encoding', 'content-encoding', 'content-length']);
const PERMISSIONS = 'camera=(self), microphone=(self), display-capture=(self), fullscreen=(self)';

/** The compiled-in file for a request path, or null. */
async function uiFile(relative) {
  if (relative === '' || relative.split('/').some((part) => part === '..' || part === '.')) return null;
  const file = path.join(uiDir, relative);
  try {
    return (await stat(file)).isFile() ? file : null;
  } catch {
    return null;
  }
}

function isPageRoute(relative) {
  const last = relative.split('/').pop() ?? '';
  return !last.includes('.') && !relative.startsWith('api/');
}

export function stripCookieAttributes(cookie) {
  return cookie
    .split(';')
    .filter((part) => !/^\s*(domain|samesite)\s*(=|$)/i.test(part))
    .join(';');
}

async function sendFile(res, file, method) {
  const body = await readFile(file);
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream', 'Content-Length': body.length });
  res.end(method === 'HEAD' ? undefined : body);
}

function proxy(req, res, backend) {
  const headers = {};
  for (let i = 0; i < req.rawHeaders.length; i += 2) {
    const name = req.rawHeaders[i];
    if (DROPPED_REQUEST.has(name.toLowerCase())) continue;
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
        for (let i = 0; i < answer.rawHeaders.length; i += 2) {
          const name = answer.rawHeaders[i];
          const lower = name.toLowerCase();
          if (DROPPED_ANSWER.has(lower) || lower === 'permissions-policy') continue;
          const value = lower === 'set-cookie' ? stripCookieAttributes(answer.rawHeaders[i + 1]) : answer.rawHeaders[i + 1];
          answerHeaders.push(name, value);
        }
        answerHeaders.push('Permissions-Policy', PERMISSIONS);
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
    out.on('error', () => {
      if (res.headersSent) return res.destroy();
      res.writeHead(502, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('backend unreachable');
    });
    out.end(body);
  });
}

/** Serves on 127.0.0.1:47921 in front of the backend ({port, ca}). */
export async function startStandIn(backend) {
  const server = http.createServer(async (req, res) => {
    try {
      const pathname = (req.url ?? '/').split('?')[0];
      if (pathname === '/__health' && req.method === 'GET') {
        res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
        return res.end('ok');
      }
      const relative = pathname.replace(/^\/+/, '');
      if (req.method === 'GET' || req.method === 'HEAD') {
        const file = relative === '' ? path.join(uiDir, 'index.html') : await uiFile(relative);
        if (file) return await sendFile(res, file, req.method);
        if (isPageRoute(relative)) return await sendFile(res, path.join(uiDir, 'index.html'), req.method);
      }
      proxy(req, res, backend);
    } catch {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(LOOPBACK_PORT, '127.0.0.1', resolve);
  });
  return {
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
