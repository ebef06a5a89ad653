// The window and the tray as a user meets them, under Xvfb with openbox and a tray host (trayer):
// close to tray, the tray icon's clicks and menu, quitting, the window's size, and the invoke entry.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { freePort, LOOPBACK_PORT } from '#testkit/ports';
import { makeHome, programPath, startProgram, waitForHealth } from '#testkit/program';
import { waitFor } from '#testkit/wait';
import { logTexts, readLog, settledLog, startBus, startDisplay, xdotool } from './support/harness.mjs';
import { isMain, trayControls } from './support/tray.mjs';
import { connectToBrowserView } from './support/window.mjs';

let display;
let bus;
let x, programWindows, mainWindow, menuWindow, trayIcon, clickTray, openTrayMenu, chooseTrayItem;
before(async () => {
  display = await startDisplay();
  bus = await startBus();
  ({ x, programWindows, mainWindow, menuWindow, trayIcon, clickTray, openTrayMenu, chooseTrayItem } = trayControls(display));
});
after(async () => { await bus?.stop(); await display?.stop(); });

// ---- X11 helpers -------------------------------------------------------------------------------

const mainVisible = () => Boolean(mainWindow());

function netWmState(id) {
  return x('xprop', '-id', id, '_NET_WM_STATE');
}

function closeWithAltF4(id) {
  xdotool(display, 'windowactivate', '--sync', String(parseInt(id, 16)));
  xdotool(display, 'key', 'alt+F4');
}

async function started(t, env = {}) {
  const h = makeHome();
  const app = startProgram({ home: h.home, display, bus, env });
  t.after(async () => { await app.stop(); h.remove(); });
  await waitForHealth();
  const win = await waitFor('the window', mainWindow);
  await trayIcon();
  return { h, app, win };
}

// Where a test checks that an input had no effect: the window, the tray and the opener answer an
// input within this on this machine (the program has no timing of its own here).
const ANSWER_SHOWN_MS = 600;
// A navigation of the page commits within this; one the window refuses never does.
const NAVIGATION_MS = 1000;

// ---- tests -------------------------------------------------------------------------------------

test('the window opens centred at 1280x800 and cannot shrink below 960x600', async (t) => {
  const { win } = await started(t);
  assert.equal(win.w, 1280);
  assert.equal(win.h, 800);
  // Centred on the 1920x1200 screen; the window manager's frame shifts the content a little.
  assert.ok(Math.abs(win.x + win.w / 2 - 960) <= 40, `x ${win.x}`);
  assert.ok(Math.abs(win.y + win.h / 2 - 600) <= 40, `y ${win.y}`);
  assert.match(x('xprop', '-id', win.id, 'WM_NORMAL_HINTS'), /minimum size: 960 by 600/);
  assert.equal(x('xprop', '-id', win.id, 'WM_NAME'), 'WM_NAME(STRING) = "Zorvik Call"\n');

  xdotool(display, 'windowsize', String(parseInt(win.id, 16)), '400', '300');
  await waitFor('the resize to the minimum', () => {
    const w = programWindows().find((c) => c.id === win.id);
    return w && w.w === 960 && w.h === 600;
  });
});

test('closing hides the window, the process stays, a left click on the tray icon shows it', async (t) => {
  const { h, app, win } = await started(t);
  closeWithAltF4(win.id);
  await waitFor('the window hidden', () => !mainVisible());
  await sleep(ANSWER_SHOWN_MS);
  assert.equal(app.child.exitCode, null, 'the process goes on');
  assert.ok(await trayIcon(), 'the tray icon stays');
  assert.deepEqual(logTexts(h.home).filter((l) => l.startsWith('[tray]')), [], 'with a tray, no line about its absence');

  // Holding the button does nothing until it is released.
  const icon = await trayIcon();
  xdotool(display, 'mousemove', String(icon.x + 5), String(icon.y + 5));
  xdotool(display, 'mousedown', '1');
  await sleep(ANSWER_SHOWN_MS);
  assert.equal(mainVisible(), false, 'a press alone shows nothing');
  xdotool(display, 'mouseup', '1');
  const shown = await waitFor('the window shown', mainWindow);
  assert.equal(shown.id, win.id);
  await waitFor('the window focused', () => parseInt(xdotool(display, 'getactivewindow'), 10) === parseInt(win.id, 16));
  assert.equal(menuWindow(), undefined, 'a left click opens no menu');
});

test('a right click opens the menu without showing the window', async (t) => {
  const { win } = await started(t);
  closeWithAltF4(win.id);
  await waitFor('the window hidden', () => !mainVisible());
  const menu = await openTrayMenu();
  assert.ok(menu.w > 0 && menu.h > 0);
  await sleep(ANSWER_SHOWN_MS);
  assert.equal(mainVisible(), false);
  xdotool(display, 'key', 'Escape');
  await waitFor('the menu closed', () => !menuWindow());
  assert.equal(mainVisible(), false);
});

test('"Открыть Zorvik Call" restores a minimized window and a hidden one', async (t) => {
  const { win } = await started(t);
  xdotool(display, 'windowminimize', '--sync', String(parseInt(win.id, 16)));
  await waitFor('the window minimized', () => netWmState(win.id).includes('_NET_WM_STATE_HIDDEN'));
  await chooseTrayItem(1);
  await waitFor('the window restored', () => mainVisible() && !netWmState(win.id).includes('_NET_WM_STATE_HIDDEN'));

  closeWithAltF4(win.id);
  await waitFor('the window hidden', () => !mainVisible());
  await chooseTrayItem(1);
  await waitFor('the window shown', mainWindow);
});

test('"Выход" ends the process with code 0 and logs nothing', async (t) => {
  const { h, app } = await started(t);
  const before = await settledLog(h.home);
  await chooseTrayItem(2);
  const { code, signal } = await Promise.race([app.exited, sleep(15000).then(() => ({ code: 'timeout' }))]);
  assert.equal(signal, null);
  assert.equal(code, 0);
  assert.equal(readLog(h.home), before);
});

// ---- the invoke entry, through the window's own browser view -----------------------------------

async function attach(t, app, port) {
  const browser = await connectToBrowserView(app, port);
  t.after(() => browser.close().catch(() => {}));
  return waitFor('the page', () => browser.contexts()[0]?.pages()[0]);
}

// The page's side of the entry: a console message, answered by an event on the window.
async function invoke(page, cmd, args = {}) {
  const id = `t${Math.random()}`;
  // The listener is in place once this evaluation has returned; the reply is read afterwards.
  await page.evaluate((want) => {
    window.zcReplies ??= {};
    window.zcReplies[want] = new Promise((resolve) => {
      window.addEventListener('zorvik:invoke-reply', (e) => { if (e.detail.id === want) resolve(e.detail); });
    });
  }, id);
  // A script of the page itself sends it, as the page's own code would.
  await page.addScriptTag({ content: `console.log("zorvik:invoke:" + ${JSON.stringify(JSON.stringify({ id, cmd, args }))});` });
  return page.evaluate((want) => window.zcReplies[want], id);
}

function programCopies() {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try { if (readlinkSync(`/proc/${entry}/exe`) === programPath) pids.push(Number(entry)); } catch { /* gone or not ours */ }
  }
  return pids;
}

test('the loopback page is refused every command; a local page of "main" gets the grant', async (t) => {
  const port = await freePort();
  let fresh;  // the copy the restart starts; stopped before the first copy's HOME goes
  t.after(async () => {
    if (!fresh) return;
    try { process.kill(fresh, 'SIGKILL'); } catch { /* already gone */ }
    await waitFor('the new copy gone', () => !programCopies().includes(fresh)).catch(() => {});
  });
  const { app } = await started(t, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
  const page = await attach(t, app, port);
  const loopback = `http://127.0.0.1:${LOOPBACK_PORT}`;
  await waitFor('the loopback page', () => page.url().startsWith(loopback));

  for (const cmd of ['plugin:window|title', 'plugin:process|restart', 'plugin:process|exit', 'plugin:updater|check']) {
    const r = await invoke(page, cmd);
    assert.equal(r.ok, false, cmd);
    assert.equal(r.error, cmd === 'plugin:process|exit' ? `${cmd} not allowed` : `${cmd} not allowed on origin ${loopback}`);
  }
  // Nor can the loopback page make itself a page of the framework's own origin.
  await page.evaluate(() => { window.location.href = 'zorvik://localhost/index.html'; });
  await sleep(NAVIGATION_MS);
  assert.ok(page.url().startsWith(loopback), page.url());

  // The window itself opens a page of the framework's own origin (the asset table's index page).
  await page.goto('zorvik://localhost/');
  assert.equal(page.url(), 'zorvik://localhost/');
  assert.match(await page.content(), /<html/i);
  const cases = [
    { cmd: 'plugin:window|title', ok: true, value: 'Zorvik Call' },
    { cmd: 'plugin:app|version', ok: true, value: '0.1.0' },
    { cmd: 'plugin:process|exit', ok: false, error: 'plugin:process|exit not allowed' },
    { cmd: 'plugin:window|close', ok: false, error: 'plugin:window|close not allowed' },
    { cmd: 'plugin:window|set_size', ok: false, error: 'plugin:window|set_size not allowed' },
    { cmd: 'plugin:window|is_visible', ok: false, error: 'unknown command plugin:window|is_visible' },
  ];
  for (const c of cases) {
    const r = await invoke(page, c.cmd);
    assert.equal(r.ok, c.ok, c.cmd);
    if (c.ok) assert.equal(r.value, c.value, c.cmd);
    else assert.equal(r.error, c.error, c.cmd);
  }
  assert.equal(app.child.exitCode, null, 'the refused exit changed nothing');

  // Restart: this copy lets go of the port, starts its own program file again and ends with 0.
  const before = new Set(programCopies());
  page.evaluate(() => console.log('zorvik:invoke:{"id":1,"cmd":"plugin:process|restart"}')).catch(() => {});
  const { code } = await Promise.race([app.exited, sleep(20000).then(() => ({ code: 'timeout' }))]);
  assert.equal(code, 0);
  fresh = await waitFor('the new copy', () => programCopies().find((pid) => !before.has(pid)));
  await waitForHealth();
  await waitFor('the window of the new copy', mainWindow);
});

test('new windows open in the default browser for http(s) only, never in the program', async (t) => {
  // A stand-in for the desktop's URL opener records what it is given; nothing leaves the machine.
  const bin = mkdtempSync(path.join(tmpdir(), 'zc-opener-'));
  t.after(() => rmSync(bin, { recursive: true, force: true }));
  const record = path.join(bin, 'opened.txt');
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const port = await freePort();
  const { app } = await started(t, {
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, PATH: `${bin}:${process.env.PATH}`, BROWSER: undefined,
  });
  const connect = () => connectToBrowserView(app, port);
  let browser = await connect();
  let page = await waitFor('the page', () => browser.contexts()[0]?.pages()[0]);
  await waitFor('the loopback page', () => page.url().startsWith(`http://127.0.0.1:${LOOPBACK_PORT}`));
  // The page asks once the debugger has gone: an attached debugger holds every new window's target.
  await page.evaluate(() => setTimeout(() => {
    window.open('file:///etc/passwd');
    window.open('javascript:alert(1)');
    window.open('https://example.org/privacy?a=1');
    const a = document.createElement('a');
    a.href = 'http://example.org/support';
    a.target = '_blank';
    document.body.append(a);
    a.click();
  }, 500));
  await browser.close();
  const opened = await waitFor('the opener called twice', () => {
    const lines = existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
    return lines.length >= 2 && lines;
  });
  await sleep(ANSWER_SHOWN_MS);
  assert.deepEqual(readFileSync(record, 'utf8').split('\n').filter(Boolean).sort(),
    ['http://example.org/support', 'https://example.org/privacy?a=1']);
  assert.equal(opened.length, 2);
  assert.equal(programWindows().filter(isMain).length, 1, 'no second window');
  browser = await connect();
  t.after(() => browser.close().catch(() => {}));
  const pages = browser.contexts()[0].pages();
  assert.deepEqual(pages.map((p) => p.url()), [`http://127.0.0.1:${LOOPBACK_PORT}/`], 'one page, still the loopback page');
});
