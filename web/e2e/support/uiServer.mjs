// A small stand-in for the program's loopback server, for browser tests of the built web
// client: the same routing decision over a build output directory (a file, else index.html
// for page routes, else the "backend"), plus the knobs tests need: a replaceable backend,
// per-path delays, a request log and a switchable tree.
import http from 'node:http';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const uiDir = fileURLToPath(new URL('../../../ui/', import.meta.url));

const contentTypes = new Map([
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

export function contentTypeFor(relative) {
  const dot = relative.lastIndexOf('.');
  return contentTypes.get(dot < 0 ? relative : relative.slice(dot + 1)) ?? 'application/octet-stream';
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

/** The loopback server's decision: 'file', 'index' or 'backend'. */
export function decide(files, target) {
  const relative = target.split('?')[0].replace(/^\/+/, '');
  if (files.has(relative)) return { kind: 'file', relative };
  const last = relative.slice(relative.lastIndexOf('/') + 1);
  if (!last.includes('.') && !relative.startsWith('api/') && files.has('index.html')) return { kind: 'index', relative };
  return { kind: 'backend', relative };
}

function unavailableBackend(_req, res) {
  res.writeHead(502, { 'content-type': 'text/plain; charset=utf-8' });
  res.end('backend unavailable');
}

/**
 * Starts the server on 127.0.0.1, port 0. Returns { origin, requests, delays, setTree, setFile, setBackend, stop }.
 * delays: Map of relative path to milliseconds before the answer.
 */
export async function startUiServer({ root = uiDir, backend = unavailableBackend } = {}) {
  let files = await readTree(root);
  let handleBackend = backend;
  const requests = [];
  const delays = new Map();

  const server = http.createServer(async (req, res) => {
    const target = req.url ?? '/';
    const decision = decide(files, target);
    requests.push({ method: req.method, target, kind: decision.kind });
    const delay = delays.get(decision.relative);
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    if (res.destroyed) return;
    if (decision.kind === 'backend') return handleBackend(req, res);
    const relative = decision.kind === 'file' ? decision.relative : 'index.html';
    const type = decision.kind === 'file' ? contentTypeFor(relative) : 'text/html; charset=utf-8';
    res.writeHead(200, { 'content-type': type });
    res.end(files.get(relative));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();

  return {
    origin: `http://127.0.0.1:${port}`,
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
