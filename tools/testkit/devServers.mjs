// The development backend (in this process) and media server (in a process of its own), built on
// first use, with the development certificates made if missing.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { certDir, repoRoot } from './paths.mjs';
import { APP_ORIGIN, BACKEND_PORT } from './ports.mjs';

/** The development backend's demo accounts. */
export const DEMO = { email: 'demo@zorvik.local', password: 'demo12345', name: 'Анна Смирнова' };
export const ADMIN = { email: 'admin@zorvik.local', password: 'admin12345', name: 'Олег Петров' };

/** The built entry `file` of tools/<tool>, built first when missing. */
function builtEntry(tool, file) {
  execFileSync('bash', [path.join(repoRoot, 'scripts/make-dev-certs.sh')], { stdio: 'ignore' });
  const dir = path.join(repoRoot, 'tools', tool);
  const entry = path.join(dir, 'dist', file);
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: dir, stdio: 'inherit' });
  return entry;
}

/** The dev backend on the test backend port, sending sign-ons back to the loopback origin. */
export async function startBackend(options = {}) {
  const { startDevBackend } = await import(pathToFileURL(builtEntry('dev-backend', 'index.js')).href);
  return startDevBackend({ port: BACKEND_PORT, appOrigin: APP_ORIGIN, certDir, log: false, ...options });
}

/** A test control of the development backend (METHOD /__dev/WHAT), over TLS checked against its CA. */
export function devControl(backend, what, body = {}, method = 'POST') {
  const data = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    // A connection of its own each time: a kept-alive one that the backend is just closing as idle
    // would fail the request with ECONNRESET.
    const req = https.request({
      host: '127.0.0.1',
      port: backend.port,
      servername: 'localhost',
      path: `/__dev/${what}`,
      method,
      ca: readFileSync(backend.caFile),
      agent: false,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(data) },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(text)) : reject(new Error(`/__dev/${what}: ${res.statusCode} ${text}`))));
    });
    req.on('error', reject);
    req.end(data);
  });
}

/**
 * The development media server in a process of its own (so whatever its peer connections leave
 * behind ends with it), on 127.0.0.1 at a free port. By default it tells the backend nothing: a
 * join it reported late would start a room again after a test's reset.
 */
export async function startMedia({ backendOrigin = 'none' } = {}) {
  const entry = builtEntry('dev-media', 'main.js');
  const child = spawn(process.execPath, [entry], {
    env: {
      ...process.env,
      ZC_DEV_MEDIA_PORT: '0',
      ZC_DEV_BACKEND_ORIGIN: backendOrigin,
      ZC_DEV_CERT_DIR: certDir,
      ZC_DEV_QUIET: '1',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`dev media server did not start: ${text}`)), 30_000);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /serving (ws:\/\/127\.0\.0\.1:\d+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`dev media server ended (${code}): ${text}`));
    });
  });
  child.stdout.resume();
  const httpOrigin = url.replace(/^ws:/, 'http:');
  return {
    url,
    port: Number(new URL(url).port),
    /** Rooms with their participants and tracks. */
    state: async () => (await fetch(`${httpOrigin}/__dev/state`)).json(),
    close: async () => {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(killer);
    },
  };
}
