// The real window's browser view (Qt WebEngine), driven over the Chrome DevTools protocol: the built
// program started with Qt's remote debugging port, the development backend (and, when asked, the
// development media server) behind its loopback server, playwright-core attached to the one page.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { loopbackOnlyFlag } from '#testkit/browser';
import { devControl, startBackend, startMedia } from '#testkit/devServers';
import { certDir, repoRoot } from '#testkit/paths';
import { APP_ORIGIN, BACKEND_ORIGIN, freePort } from '#testkit/ports';
import { makeHome, programPath, startProgram, waitForHealth } from '#testkit/program';
import { waitForScreen } from '#testkit/screens';
import { waitFor } from '#testkit/wait';
import { startBus, startDisplay } from './harness.mjs';

// playwright-core lives with the web client; 1.63.0 is the newest that still drives Chromium 102.
export const { chromium } = createRequire(path.join(repoRoot, 'web/package.json'))('playwright-core');

// Camera and microphone are Chromium's fake devices, asked for through the program's own permission
// handling (no fake prompt that would answer for it); the media server offers loopback candidates
// only; and no name but this machine's resolves.
export const WINDOW_FLAGS = ['--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection', loopbackOnlyFlag].join(' ');

// The dev CA in the throwaway HOME's NSS database, which is where Chromium on Linux (and so the
// browser view) looks for the roots a user added; the program itself is left as it ships.
function trustDevCaIn(home) {
  const db = path.join(home, '.pki/nssdb');
  mkdirSync(db, { recursive: true });
  try {
    execFileSync('sh', ['-c', 'command -v certutil'], { stdio: 'ignore' });
  } catch {
    throw new Error('certutil is missing: install libnss3-tools (scripts/apt-packages.txt)');
  }
  execFileSync('certutil', ['-N', '-d', `sql:${db}`, '--empty-password']);
  execFileSync('certutil', ['-A', '-d', `sql:${db}`, '-n', 'Zorvik dev CA', '-t', 'C,,', '-i', path.join(certDir, 'ca.pem')]);
}

/** The one page of the window once it shows the web client from the loopback origin. */
export async function windowPage(browser) {
  const page = await waitFor('the window page', () => browser.contexts().flatMap((c) => c.pages())
    .find((p) => p.url().startsWith(`${APP_ORIGIN}/`)), { timeoutMs: 20000 });
  await page.waitForSelector('#root > *', { timeout: 20000 });
  return page;
}

/** The development backend (and media server) the test flavour's program forwards to. */
export async function startServers({ media = false } = {}) {
  const mediaServer = media ? await startMedia({ backendOrigin: BACKEND_ORIGIN }) : null;
  try {
    const backend = await startBackend(mediaServer ? { mediaUrl: mediaServer.url } : {});
    return {
      backend,
      media: mediaServer,
      control: (what, body = {}) => devControl(backend, what, body),
      async close() { await backend.close(); await mediaServer?.close(); },
    };
  } catch (error) {
    await mediaServer?.close();
    throw error;
  }
}

/** playwright attached to the browser view of `program`, once it listens on its debugging port. */
export function connectToBrowserView(program, debugPort) {
  return waitFor('the remote debugging port', async () => {
    if (program.child.exitCode !== null) throw new Error(`the program exited with ${program.child.exitCode}: ${program.stderr()}`);
    try { return await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`, { noDefaults: true }); } catch { return null; }
  }, { timeoutMs: 20000, intervalMs: 200 });
}

/**
 * The program in a window with the HOME and session bus given, and playwright attached to its
 * browser view. The window is offscreen, or on `display` when given (screen capture and the system
 * clipboard need a real X screen). `stop()` disconnects and ends the program (the HOME stays).
 */
export async function startWindowProgram({ home, bus, display }) {
  const debugPort = await freePort();
  const program = startProgram({
    home,
    bus,
    display,
    binary: programPath,
    env: {
      QT_QPA_PLATFORM: display ? 'xcb' : 'offscreen',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_CHROMIUM_FLAGS: WINDOW_FLAGS,
      SSL_CERT_FILE: path.join(certDir, 'ca-bundle.pem'),
    },
  });
  let browser = null;
  const stop = async () => { await browser?.close().catch(() => {}); await program.stop(); };
  try {
    await waitForHealth({ program });
    browser = await connectToBrowserView(program, debugPort);
    const page = await windowPage(browser);
    return { program, browser, page, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/**
 * Servers, a throwaway HOME, a session bus and the window: the usual set of one test file. With
 * `display`, the window is on a virtual X display of its own (returned as `display`).
 */
export async function startWindow({ media = false, trustDevCa = false, display = false } = {}) {
  const closers = [];
  const close = async () => { for (const c of closers.reverse()) await c().catch(() => {}); };
  try {
    const servers = await startServers({ media });
    closers.push(() => servers.close());
    const bus = await startBus();
    closers.push(() => bus.stop());
    const home = makeHome();
    closers.push(async () => home.remove());
    if (trustDevCa) trustDevCaIn(home.home);
    const screen = display ? await startDisplay() : null;
    if (screen) closers.push(() => screen.stop());
    const window = await startWindowProgram({ home: home.home, bus, display: screen });
    closers.push(() => window.stop());
    return { ...servers, ...window, bus, display: screen, home: home.home, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** Loads "/" afresh in the window and waits for the screen named. */
export async function openHome(page, screen) {
  await page.goto(`${APP_ORIGIN}/`);
  await waitForScreen(page, screen);
}
