import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { BACKEND_ORIGIN, certDir, repoRoot } from '../stack/paths.mjs';

const mediaDir = path.join(repoRoot, 'tools/dev-media');

/** The development media server on 127.0.0.1, a free port, telling the test backend of joins and leaves. */
export async function startMedia() {
  execFileSync('bash', [path.join(repoRoot, 'scripts/make-dev-certs.sh')], { stdio: 'ignore' });
  const entry = path.join(mediaDir, 'dist/index.js');
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: mediaDir, stdio: 'inherit' });
  const { startDevMedia } = await import(pathToFileURL(entry).href);
  return startDevMedia({ port: 0, backendOrigin: BACKEND_ORIGIN, caFile: path.join(certDir, 'ca.pem'), log: false });
}
