// Where browser tests find the web client: our own stand-in server by default, or the real
// program when ZC_E2E_PROGRAM names its binary (it then serves its compiled-in copy on the
// loopback port). Either way the result is { origin, own, ui?, stop() }; `ui` (the stand-in's
// knobs) exists only when own is true.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loopbackOnlyFlag } from './hostRules.mjs';
import { startUiServer } from './uiServer.mjs';

export const programPath = process.env.ZC_E2E_PROGRAM || '';
// The test flavour of the program listens on its own port (scripts/test.sh builds it so).
export const LOOPBACK_ORIGIN = `http://127.0.0.1:${process.env.ZC_TEST_LOOPBACK_PORT || 47921}`;

export async function startTarget(options) {
  if (!programPath) {
    const ui = await startUiServer(options);
    return { origin: ui.origin, own: true, ui, stop: () => ui.stop() };
  }
  return startProgram(programPath);
}

async function healthy(origin) {
  try {
    const res = await fetch(`${origin}/__health`, { signal: AbortSignal.timeout(1000) });
    return res.status === 200 && (await res.text()) === 'ok';
  } catch {
    return false;
  }
}

function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}

async function startProgram(binary) {
  if (await healthy(LOOPBACK_ORIGIN)) throw new Error(`${LOOPBACK_ORIGIN} is already served by another process`);
  const home = mkdtempSync(path.join(os.tmpdir(), 'zc-e2e-home-'));
  const env = {
    ...process.env,
    HOME: home,
    QT_QPA_PLATFORM: 'offscreen',
    QTWEBENGINE_CHROMIUM_FLAGS: loopbackOnlyFlag,
    ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
  };
  // Its own D-Bus session, so the program starts no stray bus of its own.
  const [command, args] = hasCommand('dbus-run-session') ? ['dbus-run-session', ['--', binary]] : [binary, []];
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const deadline = Date.now() + 20_000;
  while (!(await healthy(LOOPBACK_ORIGIN))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
      rmSync(home, { recursive: true, force: true });
      throw new Error(`the program did not come up on ${LOOPBACK_ORIGIN}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }

  return {
    origin: LOOPBACK_ORIGIN,
    own: false,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
        const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}
