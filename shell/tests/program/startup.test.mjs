// The program as a user starts it: log lines, the served page, a second start, a busy port, a quick restart.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { repoRoot } from '#testkit/paths';
import { BACKEND_ORIGIN, LOOPBACK_PORT } from '#testkit/ports';
import { makeHome, startProgram, waitForHealth } from '#testkit/program';
import { waitFor } from '#testkit/wait';
import { holdPort, httpGet, logTexts, startBus, startDisplay, visibleWindows, xdotool } from './support/harness.mjs';

let display;
let bus;
before(async () => { display = await startDisplay(); bus = await startBus(); });
after(async () => { await bus?.stop(); await display?.stop(); });

const startLine = '=== запуск Zorvik Call 0.1.0 ===';
const wokenLine = '[app] Zorvik Call уже запущен — окно разбужено';
const busyLine = `[app] порт ${LOOPBACK_PORT} занят другим процессом`;

test('starts, writes the start and server lines, serves the page and opens the window', async (t) => {
  const h = makeHome();
  const app = startProgram({ home: h.home, display, bus });
  t.after(async () => { await app.stop(); h.remove(); });
  await waitForHealth();

  const lines = logTexts(h.home);
  assert.equal(lines[0], startLine);
  assert.ok(lines.includes(`[proxy] http://127.0.0.1:${LOOPBACK_PORT} → ${BACKEND_ORIGIN}`), lines.join('\n'));
  assert.ok(!app.stderr().includes(startLine), 'the start line goes to the log only');

  const index = await httpGet('/');
  assert.equal(index.status, 200);
  assert.equal(index.headers.get('content-type'), 'text/html; charset=utf-8');
  assert.deepEqual(index.body, readFileSync(path.join(repoRoot, 'ui/index.html')));

  const windows = await waitFor('the window', () => visibleWindows(display).length > 0 && visibleWindows(display));
  assert.equal(windows.length, 1);
});

test('a second start wakes the running copy and exits 0', async (t) => {
  const h = makeHome();
  const first = startProgram({ home: h.home, display, bus });
  t.after(async () => { await first.stop(); h.remove(); });
  await waitForHealth();
  const [win] = await waitFor('the window', () => visibleWindows(display).length > 0 && visibleWindows(display));
  xdotool(display, 'windowunmap', win);
  await waitFor('the window hidden', () => visibleWindows(display).length === 0);

  const second = startProgram({ home: h.home, display, bus });
  const { code } = await second.exited;
  assert.equal(code, 0);
  assert.equal(second.stderr(), `${wokenLine}\n`);
  await waitFor('the window shown again', () => visibleWindows(display).length === 1);

  const lines = logTexts(h.home);
  assert.equal(lines.filter((l) => l === startLine).length, 2);
  assert.ok(lines.indexOf(wokenLine) > lines.lastIndexOf(startLine));
});

// (A socket bound without listening is covered by the single-instance unit tests: here, earlier
// runs' connections in TIME_WAIT keep a holder without address reuse from binding.)
test('a port held by a listener that never answers ends the start with code 1', async (t) => {
  const h = makeHome();
  const holder = await holdPort(LOOPBACK_PORT);
  t.after(async () => { await holder.release(); h.remove(); });
  const began = Date.now();
  const app = startProgram({ home: h.home, display, bus });
  const { code } = await app.exited;
  assert.equal(code, 1);
  assert.ok(Date.now() - began < 5000, 'no wait for the server');
  assert.equal(app.stderr(), `${busyLine}\n`);
  assert.deepEqual(logTexts(h.home), [startLine, busyLine]);
});

test('a quick quit and start again finds the port free', async (t) => {
  const h = makeHome();
  t.after(() => h.remove());
  const first = startProgram({ home: h.home, display, bus });
  await waitForHealth();
  for (let i = 0; i < 5; i += 1) await httpGet('/__health');  // connections the server closes itself
  await first.stop();

  const again = startProgram({ home: h.home, display, bus });
  t.after(() => again.stop());
  await waitForHealth();
  assert.ok(!logTexts(h.home).some((l) => l.startsWith('[proxy] порт')), logTexts(h.home).join('\n'));
});
