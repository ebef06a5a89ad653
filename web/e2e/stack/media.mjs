import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { certDir, repoRoot } from './paths.mjs';

const mediaDir = path.join(repoRoot, 'tools/dev-media');

/**
 * The development media server in a process of its own (so whatever its peer connections leave
 * behind ends with it), on 127.0.0.1 at a free port. By default it tells the backend nothing: a
 * join it reported late would start a room again after a test's reset.
 */
export async function startMedia({ backendOrigin = 'none' } = {}) {
  execFileSync('bash', [path.join(repoRoot, 'scripts/make-dev-certs.sh')], { stdio: 'ignore' });
  const entry = path.join(mediaDir, 'dist/main.js');
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: mediaDir, stdio: 'inherit' });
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
