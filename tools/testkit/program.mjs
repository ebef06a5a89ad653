// The built program started from outside the way a user's desktop starts it, with a throwaway
// HOME, and watched: its output, its exit, its loopback server's health.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { loopbackOnlyFlag } from './browser.mjs';
import { certDir, repoRoot } from './paths.mjs';
import { APP_ORIGIN, LOOPBACK_PORT } from './ports.mjs';
import { waitFor } from './wait.mjs';

/** The test flavour's binary (scripts/test.sh names it). */
export const programPath = process.env.ZC_TEST_PROGRAM || path.join(repoRoot, 'build-test/shell/zorvik-call');

// How long a stopped program has to end by itself before it is killed.
const STOP_GRACE_MS = 5000;

export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'zc-home-'));
  return { home, logDir: path.join(home, '.local/share/Zorvik/Call/logs'), remove() { rmSync(home, { recursive: true, force: true }); } };
}

const hasCommand = (name) => spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;

/**
 * Starts `binary` with `home` as HOME, on `display` (an X display name, or a display from
 * startDisplay; none when left out) and on the session bus `bus` (an address, or a bus from
 * startBus). `ownBus` gives it a session bus of its own for its lifetime instead (dbus-run-session).
 * `env` adds to or, with undefined values, takes from the environment it inherits.
 */
export function startProgram({ home, display, bus, ownBus = false, env = {}, binary = programPath }) {
  const childEnv = {
    ...process.env,
    HOME: home,
    DISPLAY: display?.display ?? display,
    DBUS_SESSION_BUS_ADDRESS: bus?.address ?? bus,
    ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    QTWEBENGINE_CHROMIUM_FLAGS: loopbackOnlyFlag,
    ...env,
  };
  delete childEnv.LOCALAPPDATA;
  for (const [k, v] of Object.entries(childEnv)) if (v === undefined) delete childEnv[k];
  const wrapped = ownBus && hasCommand('dbus-run-session');
  const [command, args] = wrapped ? ['dbus-run-session', ['--', binary]] : [binary, []];
  // The bus and the program under it share a process group of their own, stopped together.
  const child = spawn(command, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: wrapped });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const signal = (name) => {
    try {
      if (wrapped) process.kill(-child.pid, name);
      else child.kill(name);
    } catch {
      // already gone
    }
  };
  return {
    child,
    exited,
    stderr: () => out.stderr,
    stdout: () => out.stdout,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      signal('SIGTERM');
      const done = await Promise.race([exited, sleep(STOP_GRACE_MS).then(() => null)]);
      if (!done) { signal('SIGKILL'); await exited; }
    },
  };
}

/** Whether a loopback server answers GET /__health on `port` with 200 "ok". */
export async function answersHealth(port = LOOPBACK_PORT) {
  try {
    const res = await fetch(`http://127.0.0.1:${port}/__health`, { signal: AbortSignal.timeout(1000) });
    return res.status === 200 && (await res.text()) === 'ok';
  } catch {
    return false;
  }
}

/** Waits until `port` answers its health check; fails at once when `program` (if given) has exited. */
export async function waitForHealth({ port = LOOPBACK_PORT, timeoutMs = 20_000, program = null } = {}) {
  await waitFor(`health on ${port}`, async () => {
    if (program && program.child.exitCode !== null) {
      throw new Error(`the program exited with ${program.child.exitCode} before serving: ${program.stderr().slice(-4000)}`);
    }
    return answersHealth(port);
  }, { timeoutMs });
}

/**
 * The program serving the loopback origin for browser tests: offscreen, a throwaway HOME, a bus
 * of its own, trusting the development CA. `stop()` ends it and removes the HOME.
 */
export async function startServingProgram(binary) {
  // A copy that already serves the port would be woken instead and the tests would talk to it.
  await waitFor(`${APP_ORIGIN} free of another process`, async () => !(await answersHealth()), { timeoutMs: 15_000, intervalMs: 250 });
  const home = makeHome();
  const program = startProgram({
    home: home.home,
    display: process.env.DISPLAY,
    bus: process.env.DBUS_SESSION_BUS_ADDRESS,
    ownBus: true,
    binary,
    env: { QT_QPA_PLATFORM: 'offscreen', SSL_CERT_FILE: path.join(certDir, 'ca-bundle.pem') },
  });
  const stop = async () => {
    await program.stop();
    home.remove();
  };
  try {
    await waitForHealth({ program });
  } catch (error) {
    await stop();
    throw error;
  }
  return { origin: APP_ORIGIN, program, stop };
}
