// The real window's browser view (Qt WebEngine), driven over the Chrome DevTools protocol: the built
// program started with Qt's remote debugging port, the development backend (and, when asked, the
// development media server) behind its loopback server, playwright-core attached to the one page.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { loopbackOnlyFlag } from '../../../../web/e2e/support/hostRules.mjs';
import { backendPort, devControl, freePort, loopbackPort, makeHome, programPath, repoRoot, startBus, startProgram, waitFor, waitForHealth } from './harness.mjs';

// playwright-core lives with the web client; 1.63.0 is the newest that still drives Chromium 102.
export const { chromium } = createRequire(path.join(repoRoot, 'web/package.json'))('playwright-core');

export const appOrigin = `http://127.0.0.1:${loopbackPort}`;
export const certDir = path.join(repoRoot, '.dev/certs');
export const DEMO = { email: 'demo@zorvik.local', password: 'demo12345', name: 'Анна Смирнова' };

// Camera and microphone are Chromium's fake devices, asked for through the program's own permission
// handling (no fake prompt that would answer for it); the media server offers loopback candidates
// only; and no name but this machine's resolves.
const WINDOW_FLAGS = ['--use-fake-device-for-media-stream', '--allow-loopback-in-peer-connection', loopbackOnlyFlag].join(' ');

// The development media server in a process of its own: werift's report loops of a peer connection
// that outlived its call would otherwise keep this test process from ever ending.
async function startMediaProcess() {
  const entry = path.join(repoRoot, 'tools/dev-media/dist/main.js');
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: path.join(repoRoot, 'tools/dev-media'), stdio: 'inherit' });
  const child = spawn(process.execPath, [entry], {
    env: { ...process.env, ZC_DEV_MEDIA_PORT: '0', ZC_DEV_BACKEND_ORIGIN: `https://localhost:${backendPort}`, ZC_DEV_CERT_DIR: certDir, ZC_DEV_QUIET: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const close = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    if (!(await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]))) { child.kill('SIGKILL'); await exited; }
  };
  try {
    const url = await waitFor('the media server', () => {
      if (child.exitCode !== null) throw new Error(`the media server exited: ${out}`);
      return /serving (ws:\/\/127\.0\.0\.1:\d+)/.exec(out)?.[1];
    }, { timeoutMs: 15000 });
    const httpUrl = url.replace(/^ws:/, 'http:');
    return { url, close, state: async () => (await fetch(`${httpUrl}/__dev/state`)).json() };
  } catch (error) {
    await close();
    throw error;
  }
}

async function importDist(tool) {
  const entry = path.join(repoRoot, `tools/${tool}/dist/index.js`);
  if (!existsSync(entry)) execFileSync('npm', ['run', '--silent', 'build'], { cwd: path.dirname(path.dirname(entry)), stdio: 'inherit' });
  return import(pathToFileURL(entry).href);
}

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
    .find((p) => p.url().startsWith(`${appOrigin}/`)), { timeoutMs: 20000 });
  await page.waitForSelector('#root > *', { timeout: 20000 });
  return page;
}

/** The development backend (and media server) the test flavour's program forwards to. */
export async function startServers({ media = false } = {}) {
  execFileSync('bash', [path.join(repoRoot, 'scripts/make-dev-certs.sh')], { stdio: 'ignore' });
  const mediaServer = media ? await startMediaProcess() : null;
  try {
    const { startDevBackend } = await importDist('dev-backend');
    const backend = await startDevBackend({
      port: backendPort, appOrigin, certDir, log: false, ...(mediaServer ? { mediaUrl: mediaServer.url } : {}),
    });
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
 * The program in an offscreen window with the HOME and session bus given, and playwright attached
 * to its browser view. `stop()` disconnects and ends the program (the HOME stays).
 */
export async function startWindowProgram({ home, bus }) {
  const debugPort = await freePort();
  const program = startProgram({
    home,
    bus,
    binary: programPath,
    env: {
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      QTWEBENGINE_CHROMIUM_FLAGS: WINDOW_FLAGS,
      SSL_CERT_FILE: path.join(certDir, 'ca-bundle.pem'),
    },
  });
  let browser = null;
  const stop = async () => { await browser?.close().catch(() => {}); await program.stop(); };
  try {
    await waitForHealth();
    browser = await connectToBrowserView(program, debugPort);
    const page = await windowPage(browser);
    return { program, browser, page, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Servers, a throwaway HOME, a session bus and the window: the usual set of one test file. */
export async function startWindow({ media = false, trustDevCa = false } = {}) {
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
    const window = await startWindowProgram({ home: home.home, bus });
    closers.push(() => window.stop());
    return { ...servers, ...window, bus, home: home.home, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** The screen the page shows now: welcome, lobby, room, center (spinner or message). */
export async function waitForScreen(page, name, timeout = 15000) {
  await page.waitForSelector(`#root > .zc-${name}`, { timeout });
}

export const button = (page, name) => page.getByRole('button', { name, exact: true });

/** Loads "/" afresh in the window and waits for the screen named. */
export async function openHome(page, screen) {
  await page.goto(`${appOrigin}/`);
  await waitForScreen(page, screen);
}
