// Whole-program test support: a virtual display with a window manager and tray host, a private
// session bus, and the program watched from outside: its log, its windows, its threads, HTTP.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { LOOPBACK_PORT } from '#testkit/ports';
import { waitFor } from '#testkit/wait';

function track(child) {
  const out = { stdout: '', stderr: '' };
  child.stdout?.on('data', (d) => { out.stdout += d; });
  child.stderr?.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { out, exited };
}

async function stopChild(child, exited) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const done = await Promise.race([exited, sleep(3000).then(() => null)]);
  if (!done) { child.kill('SIGKILL'); await exited; }
}

// trayer takes the tray selection a moment after it starts, and nothing on the display marks it:
// a program started before would find no tray. It holds the selection within this.
const TRAY_HOST_START_MS = 300;

const xprop = (env, ...args) => {
  try {
    return execFileSync('xprop', args, { env, encoding: 'utf8' });
  } catch {
    return '';
  }
};

// Xvfb on a free display, with openbox (window manager) and trayer (tray host) when asked.
export async function startDisplay({ windowManager = true, tray = true } = {}) {
  let n = 120 + (process.pid % 200);
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n += 1;
  const display = `:${n}`;
  const children = [];
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  children.push({ child: xvfb, ...track(xvfb) });
  await waitFor('Xvfb', () => existsSync(`/tmp/.X11-unix/X${n}`));
  const env = { ...process.env, DISPLAY: display };
  if (windowManager) {
    const wm = spawn('openbox', [], { env, stdio: 'ignore' });
    children.push({ child: wm, ...track(wm) });
  }
  const startTray = () => {
    const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '120',
      '--height', '24', '--SetDockType', 'true'], { env, stdio: 'ignore' });
    children.push({ child: trayer, ...track(trayer) });
  };
  // A window manager announces itself on the root window once it manages the screen.
  if (windowManager) await waitFor('the window manager', () => xprop(env, '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id #'));
  if (tray) {
    startTray();
    await sleep(TRAY_HOST_START_MS);
  }
  return {
    display,
    // A tray host that comes later, as on a desktop whose panel starts after the program.
    startTray,
    async stop() { for (const c of children.reverse()) await stopChild(c.child, c.exited); },
  };
}

// A private session bus, so the program neither finds nor starts anybody else's services.
export async function startBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const t = track(daemon);
  const address = await waitFor('dbus-daemon address', () => t.out.stdout.split('\n')[0].trim() || null);
  return { address, async stop() { await stopChild(daemon, t.exited); } };
}

export function readLog(home) {
  const file = path.join(home, '.local/share/Zorvik/Call/logs/zorvik-call.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

// The log once nothing has been added to it for quietMs: the start-up lines come from several
// threads and from the page's first requests, at no fixed moment.
export async function settledLog(home, quietMs = 1000) {
  let last = readLog(home);
  let since = Date.now();
  return waitFor('the log to settle', async () => {
    await sleep(100);
    const now = readLog(home);
    if (now !== last) { last = now; since = Date.now(); return null; }
    return Date.now() - since >= quietMs ? now : null;
  });
}

// Log lines without their "[seconds] " prefix.
export function logTexts(home) {
  return readLog(home).split('\n').filter(Boolean).map((l) => l.replace(/^\[\d+\] /, ''));
}

export async function httpGet(pathname, { port = LOOPBACK_PORT, headers = {}, method = 'GET' } = {}) {
  const res = await fetch(`http://127.0.0.1:${port}${pathname}`, { method, headers, redirect: 'manual' });
  return { status: res.status, headers: res.headers, body: Buffer.from(await res.arrayBuffer()) };
}

// X11 helpers through xdotool; each returns what xdotool printed, or '' when it found nothing.
export function xdotool(display, ...args) {
  try {
    return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display ?? display }, encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

/** The text of the display's clipboard selection, as a user's paste would get it ('' when empty). */
export function clipboardText(display) {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
      env: { ...process.env, DISPLAY: display.display ?? display }, encoding: 'utf8', timeout: 5000,
    });
  } catch {
    return '';
  }
}

export function visibleWindows(display, name = 'Zorvik Call') {
  return xdotool(display, 'search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
}

// A listener on the port that accepts and never answers.
export async function holdPort(port) {
  const sockets = new Set();
  const server = net.createServer((s) => sockets.add(s));
  await new Promise((resolve, reject) => { server.once('error', reject); server.listen(port, '127.0.0.1', resolve); });
  return { async release() { for (const s of sockets) s.destroy(); await new Promise((r) => server.close(r)); } };
}

/** The threads of `pid` and of every process under it, from /proc: { name, ticks } (CPU time used). */
export function threadsOf(pid) {
  const fields = (file) => {
    const text = readFileSync(file, 'utf8');
    const close = text.lastIndexOf(')');
    const rest = text.slice(close + 2).split(' ');
    return { name: text.slice(text.indexOf('(') + 1, close), ppid: Number(rest[1]), ticks: Number(rest[11]) + Number(rest[12]) };
  };
  const pids = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const tree = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const p of pids) {
      try {
        if (!tree.has(p) && tree.has(fields(`/proc/${p}/stat`).ppid)) { tree.add(p); grown = true; }
      } catch { /* gone */ }
    }
  }
  return [...tree].flatMap((p) => {
    try {
      return readdirSync(`/proc/${p}/task`).map((t) => { const { name, ticks } = fields(`/proc/${p}/task/${t}/stat`); return { name, ticks }; });
    } catch {
      return [];
    }
  });
}

/** The window `id`'s pixels as the X server shows them, 3 bytes (RGB) each (ImageMagick's import). */
export function windowPixels(display, id) {
  return execFileSync('import', ['-window', id, '-depth', '8', 'rgb:-'], {
    env: { ...process.env, DISPLAY: display.display ?? display }, maxBuffer: 64 << 20,
  });
}
