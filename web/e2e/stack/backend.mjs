import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { APP_ORIGIN, BACKEND_PORT, certDir, repoRoot } from './paths.mjs';

const backendDir = path.join(repoRoot, 'tools/dev-backend');

/** Starts the dev backend in this process on 127.0.0.1:47931, sending sign-ons back to the loopback origin. */
export async function startBackend() {
  execFileSync('bash', [path.join(repoRoot, 'scripts/make-dev-certs.sh')], { stdio: 'ignore' });
  const entry = path.join(backendDir, 'dist/index.js');
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: backendDir, stdio: 'inherit' });
  const { startDevBackend } = await import(pathToFileURL(entry).href);
  return startDevBackend({ port: BACKEND_PORT, appOrigin: APP_ORIGIN, certDir, log: false });
}

/** The backend's test controls under /__dev/, over HTTPS trusting the dev CA. */
export function backendControls(backend) {
  const ca = readFileSync(backend.caFile);
  const call = (method, what, body) =>
    new Promise((resolve, reject) => {
      const data = body === undefined ? '' : JSON.stringify(body);
      const req = https.request(
        {
          host: '127.0.0.1',
          port: backend.port,
          servername: 'localhost',
          path: `/__dev/${what}`,
          method,
          ca,
          agent: false,
          headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) },
        },
        (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (chunk) => (text += chunk));
          res.on('end', () =>
            res.statusCode === 200 ? resolve(JSON.parse(text)) : reject(new Error(`/__dev/${what}: ${res.statusCode} ${text}`)));
        },
      );
      req.on('error', reject);
      req.end(data);
    });
  return {
    fail: (rule) => call('POST', 'fail', rule),
    delay: (rule) => call('POST', 'delay', rule),
    room: (rule) => call('POST', 'room', rule),
    /** The media server's report that a room emptied: the backend ends it. */
    roomEnded: (room) => call('POST', 'room-ended', { room }),
    reset: () => call('POST', 'reset', {}),
    /** Requests recorded by the backend under a path prefix (the controls' own are never recorded). */
    requests: (prefix = '') => backend.requests(prefix),
  };
}
