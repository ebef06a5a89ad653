import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loopbackOnlyFlag } from '../support/hostRules.mjs';
import { certDir, LOOPBACK_PORT } from './paths.mjs';

const hasCommand = (name) => spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;

async function answersHealth() {
  try {
    return (await fetch(`http://127.0.0.1:${LOOPBACK_PORT}/__health`, { signal: AbortSignal.timeout(1000) })).ok;
  } catch {
    return false;
  }
}

async function waitForHealth(child, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`the program exited with ${child.exitCode} before serving`);
    try {
      const res = await fetch(`http://127.0.0.1:${LOOPBACK_PORT}/__health`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the program did not answer /__health in time');
}

/** Starts the desktop program (its loopback server fronts the backend) with a throwaway HOME. */
export async function startProgram(binary) {
  // A copy that already serves the port would be woken instead and the tests would talk to it.
  for (const until = Date.now() + 15_000; await answersHealth(); ) {
    if (Date.now() > until) throw new Error(`127.0.0.1:${LOOPBACK_PORT} is already served by another process`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  if (!existsSync(binary)) throw new Error(`ZC_E2E_PROGRAM names no file: ${binary}`);
  const home = mkdtempSync(path.join(os.tmpdir(), 'zc-e2e-home-'));
  const env = {
    ...process.env,
    HOME: home,
    QT_QPA_PLATFORM: 'offscreen',
    SSL_CERT_FILE: path.join(certDir, 'ca-bundle.pem'),
  };
  delete env.LOCALAPPDATA;
  env.QTWEBENGINE_CHROMIUM_FLAGS = loopbackOnlyFlag;
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const [command, args] = hasCommand('dbus-run-session') ? ['dbus-run-session', ['--', binary]] : [binary, []];
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  try {
    await waitForHealth(child, 20_000);
  } catch (error) {
    stop();
    throw new Error(`${error.message}\n${stderr}`);
  }
  function stop() {
    if (child.exitCode === null) {
      try {
        process.kill(-child.pid, 'SIGTERM'); // its own process group: the bus and the program
      } catch {
        // already gone
      }
    }
  }
  return {
    close: async () => {
      stop();
      if (child.exitCode === null) {
        await Promise.race([new Promise((resolve) => child.once('exit', resolve)), new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) {
          try {
            process.kill(-child.pid, 'SIGKILL');
          } catch {
            // already gone
          }
        }
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}
