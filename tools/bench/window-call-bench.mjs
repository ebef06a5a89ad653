#!/usr/bin/env node
// Benchmark of a call in the program's window: N remote guests (Debian's Chromium, fake cameras at
// 20 frames per second, through the development backend and media server) and, one after the
// other on the same virtual display, the same page joined by
//   (a) the program's window,
//   (b) a bare Qt WebEngine window (zc-bench-bare-window) with the same Chromium flags, drawing
//       the way Qt chooses by default (OpenGL, whatever the rasterizer behind it),
//   (c) Debian's Chromium in an app window (no tab strip) of the same size,
//   (d) the bare window again, drawing through Qt Quick's software renderer (QT_QUICK_BACKEND),
//       the path the program takes where OpenGL is a software rasterizer.
// For each it holds the call, lets it settle, and measures over a fixed window the CPU (from
// /proc, every process of its tree, and per thread) and the PSS (smaps_rollup) of its whole
// process tree, and the frames decoded per remote video (the page's getStats). One invocation is
// one round for one N; the rows go to --out as JSON lines, and --report prints the table and the
// ratios of the rows in a file. A benchmark: never run in CI.
//
//   node tools/bench/window-call-bench.mjs --guests 3 [--settle 5] [--window 20] [--only a,b,c,d] [--shots DIR] --out FILE
//   node tools/bench/window-call-bench.mjs --report FILE
//
// Needs the test flavour built with -DZC_BUILD_BENCH=ON (ZC_TEST_PROGRAM, or build-test/), and the
// test ports exported (ZC_TEST_LOOPBACK_PORT, ZC_TEST_BACKEND_PORT). tools/bench/window-call-bench.sh
// runs the rounds for N = 1, 3, 6 under the benchmark lock.
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { chromiumPath, launchOptions, loopbackOnlyArg, participantFlags } from '#testkit/browser';
import { repoRoot } from '#testkit/paths';
import { keepPeerConnections } from '#testkit/peerConnections';
import { APP_ORIGIN, freePort } from '#testkit/ports';
import { programPath } from '#testkit/program';
import { waitFor } from '#testkit/wait';
import { chromium, startWindow, WINDOW_FLAGS } from '../../shell/tests/program/support/window.mjs';

const { values: opt } = parseArgs({
  options: {
    guests: { type: 'string', default: '1' },
    settle: { type: 'string', default: '5' },
    window: { type: 'string', default: '20' },
    only: { type: 'string', default: 'a,b,c,d' },
    out: { type: 'string' },
    report: { type: 'string' },
    shots: { type: 'string' },
  },
});

const TICK = 100; // USER_HZ on Linux
const NAMES = { a: 'window', b: 'bare Qt WebEngine', c: 'Chromium', d: 'bare Qt WebEngine, software' };

// --- /proc -----------------------------------------------------------------------------------

function statFields(file) {
  const text = readFileSync(file, 'utf8');
  const close = text.lastIndexOf(')');
  const rest = text.slice(close + 2).split(' ');
  return { comm: text.slice(text.indexOf('(') + 1, close), ppid: Number(rest[1]), ticks: Number(rest[11]) + Number(rest[12]) };
}

function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const { ppid } = statFields(`/proc/${name}/stat`);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch { /* gone */ }
  }
  const out = [];
  for (const queue = [root]; queue.length;) {
    const pid = queue.shift();
    out.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return out;
}

// What a process of the tree is: the main process, or Chromium's --type of it (Chromium may have
// rewritten its command line into one string).
function role(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    const type = /--type=(\S+)/.exec(line)?.[1];
    if (type === 'utility') return `utility:${(/--utility-sub-type=(\S+)/.exec(line)?.[1] ?? '').split('.').pop()}`;
    return type ?? path.basename(line.split(' ')[0]);
  } catch {
    return '?';
  }
}

// Ticks per (process role, thread name with its digits folded), the tree's PSS in kB, and its PSS
// in MB per process role.
function sample(root) {
  const threads = new Map();
  const pssByRole = {};
  let pss = 0;
  for (const pid of processTree(root)) {
    const r = role(pid);
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const { comm, ticks } = statFields(`/proc/${pid}/task/${tid}/stat`);
        const key = `${pid}\t${r}\t${comm.replace(/\d+/g, '*')}`;
        threads.set(key, (threads.get(key) ?? 0) + ticks);
      }
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kB = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += kB;
      pssByRole[r] = (pssByRole[r] ?? 0) + Math.round(kB / 1024);
    } catch { /* gone */ }
  }
  return { threads, pss, pssByRole };
}

// CPU in percent of one core over the interval, per thread group (summed over processes of a role).
function cpuBetween(before, after, seconds) {
  const groups = new Map();
  let total = 0;
  for (const [key, ticks] of after.threads) {
    const d = ticks - (before.threads.get(key) ?? 0);
    if (d <= 0) continue;
    total += d;
    const group = key.split('\t').slice(1).join(' / ');
    groups.set(group, (groups.get(group) ?? 0) + d);
  }
  const pct = (t) => Math.round((t / TICK / seconds) * 1000) / 10;
  const top = [...groups].sort((x, y) => y[1] - x[1]).slice(0, 12).map(([g, t]) => [g, pct(t)]);
  return { cpu: pct(total), threads: top };
}

// --- the page ----------------------------------------------------------------------------------

// Frames decoded so far per remote video track (by receiver), read in the page.
const decodedFrames = (page) => page.evaluate(async () => {
  const out = {};
  for (const pc of window.__pcs ?? []) {
    if (pc.connectionState === 'closed') continue;
    for (const receiver of pc.getReceivers()) {
      if (receiver.track?.kind !== 'video' || receiver.track.readyState !== 'live') continue;
      for (const r of (await receiver.getStats()).values()) {
        if (r.type === 'inbound-rtp' && r.framesDecoded > 0) out[receiver.track.id] = r.framesDecoded;
      }
    }
  }
  return out;
});

const playingRemoteVideos = (page) => page.evaluate(() => [...document.querySelectorAll('.zc-stage .lk-participant-tile')]
  .filter((t) => t.getAttribute('data-lk-local-participant') !== 'true')
  .map((t) => t.querySelector('video'))
  .filter((v) => v && v.readyState >= 2 && v.videoWidth > 0 && !v.paused).length);

async function joinCall(page, room, guests) {
  await page.addInitScript(keepPeerConnections);
  await page.goto(`${APP_ORIGIN}/?room=${encodeURIComponent(room)}`);
  await page.waitForSelector('#root > .zc-lobby', { timeout: 30_000 });
  await page.fill('#l-name', 'Замер');
  await page.getByRole('button', { name: 'Войти в комнату', exact: true }).click();
  await page.waitForSelector('#root > .zc-room .zc-bar', { timeout: 30_000 });
  // Everyone the same size: the grid, not a speaker enlarged.
  await page.locator('.zc-view-btn[title="Сетка — все участники одинакового размера"]').click();
  await waitFor(`${guests} remote videos playing`, async () => (await playingRemoteVideos(page)) >= guests
    && Object.keys(await decodedFrames(page)).length >= guests, { timeoutMs: 60_000, intervalMs: 500 });
}

// --- the guests ----------------------------------------------------------------------------------

const sdk = readFileSync(createRequire(path.join(repoRoot, 'web/package.json')).resolve('livekit-client'), 'utf8');

// A guest that publishes its fake camera as the web client does (simulcast, 720p) at 20 frames
// per second and subscribes to nobody, so the guests' own decoding does not load the machine.
async function joinGuest(browser, room, name) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${APP_ORIGIN}/__health`);
  const res = await context.request.post(`${APP_ORIGIN}/api/token`, { data: { room, displayName: name } });
  if (!res.ok()) throw new Error(`no token for ${name}: ${res.status()}`);
  const { token, serverUrl } = await res.json();
  await page.addScriptTag({ content: sdk });
  await page.evaluate(async ([url, token]) => {
    const { Room, VideoPresets } = window.LivekitClient;
    window.room = new Room({
      dynacast: true,
      videoCaptureDefaults: { resolution: { width: 1280, height: 720, frameRate: 20 } },
      publishDefaults: { simulcast: true, videoSimulcastLayers: [VideoPresets.h180, VideoPresets.h360], videoEncoding: { maxBitrate: 1_700_000, maxFramerate: 20 } },
    });
    await window.room.connect(url, token, { autoSubscribe: false });
    await window.room.localParticipant.setCameraEnabled(true);
  }, [serverUrl, token]);
  return context;
}

// --- the three windows -----------------------------------------------------------------------------

function spawnTree(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    pid: child.pid,
    stderr: () => stderr,
    async stop() {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { return; }
      if (!(await Promise.race([exited.then(() => true), sleep(5000)]))) {
        try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
        await exited;
      }
    },
  };
}

async function attach(debugPort, proc) {
  const browser = await waitFor('the DevTools endpoint', async () => {
    try { return await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`, { noDefaults: true }); } catch { return null; }
  }, { timeoutMs: 30_000, intervalMs: 250 }).catch((e) => { throw new Error(`${e.message}\n${proc.stderr()}`); });
  const page = await waitFor('the page', () => browser.contexts().flatMap((c) => c.pages())[0], { timeoutMs: 20_000 });
  return { browser, page };
}

async function openBare(stack, env = {}) {
  const bin = process.env.ZC_BENCH_BARE_WINDOW ?? path.join(path.dirname(path.dirname(programPath)), 'tools/bench/zc-bench-bare-window');
  const home = mkdtempSync(path.join(tmpdir(), 'zc-bench-home-'));
  const debugPort = await freePort();
  const proc = spawnTree(bin, [`${APP_ORIGIN}/`], {
    HOME: home,
    DISPLAY: stack.display.display,
    DBUS_SESSION_BUS_ADDRESS: stack.bus.address,
    QT_QPA_PLATFORM: 'xcb',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: [WINDOW_FLAGS, process.env.ZC_BENCH_BARE_FLAGS ?? ''].join(' ').trim(),
    ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    ...env,
  });
  const { browser, page } = await attach(debugPort, proc);
  return { pid: proc.pid, page, close: async () => { await browser.close().catch(() => {}); await proc.stop(); rmSync(home, { recursive: true, force: true }); } };
}

async function openChromium(stack) {
  const profile = mkdtempSync(path.join(tmpdir(), 'zc-bench-chromium-'));
  const debugPort = await freePort();
  const proc = spawnTree(chromiumPath(), [
    `--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--password-store=basic', '--window-size=1280,800',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection',
    // No bar about the flags above over the page: the page gets the window's size, as in the others.
    '--test-type', loopbackOnlyArg, `--remote-debugging-port=${debugPort}`, ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    '--app=about:blank',
  ], { DISPLAY: stack.display.display, DBUS_SESSION_BUS_ADDRESS: stack.bus.address });
  const { browser, page } = await attach(debugPort, proc);
  return { pid: proc.pid, page, close: async () => { await browser.close().catch(() => {}); await proc.stop(); rmSync(profile, { recursive: true, force: true }); } };
}

// The program's window leaves the call for a blank page while the others are measured.
function openProgram(stack) {
  return { pid: stack.program.child.pid, page: stack.page, close: () => stack.page.goto('about:blank') };
}

async function measure(which, stack, room, guests, { settle, seconds }) {
  const open = { a: openProgram, b: openBare, c: openChromium, d: (s) => openBare(s, { QT_QUICK_BACKEND: 'software' }) };
  const target = await open[which](stack);
  try {
    await joinCall(target.page, room, guests);
    await sleep(settle * 1000);
    // What the display shows (ImageMagick's import): that the videos are drawn, not only decoded.
    if (opt.shots) execFileSync('import', ['-window', 'root', path.join(opt.shots, `${which}-${guests}.png`)], { env: { ...process.env, DISPLAY: stack.display.display } });
    const frames0 = await decodedFrames(target.page);
    const s0 = sample(target.pid);
    const t0 = process.hrtime.bigint();
    await sleep(seconds * 1000);
    const s1 = sample(target.pid);
    const dt = Number(process.hrtime.bigint() - t0) / 1e9;
    const frames1 = await decodedFrames(target.page);
    const fps = Object.keys(frames1).filter((id) => id in frames0)
      .map((id) => Math.round(((frames1[id] - frames0[id]) / dt) * 10) / 10).sort((x, y) => x - y);
    const { cpu, threads } = cpuBetween(s0, s1, dt);
    return { which, name: NAMES[which], guests, cpu, pssMB: Math.round(s1.pss / 1024), pssByRole: s1.pssByRole, fps, threads };
  } finally {
    await target.close();
  }
}

// --- report --------------------------------------------------------------------------------------

function report(file) {
  const rows = readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const byKey = new Map();
  for (const r of rows) {
    const key = `${r.guests}\t${r.which}`;
    if (!byKey.has(key)) byKey.set(key, []);
    byKey.get(key).push(r);
  }
  const mean = (xs) => xs.reduce((s, x) => s + x, 0) / xs.length;
  const get = (n, w) => byKey.get(`${n}\t${w}`);
  const ns = [...new Set(rows.map((r) => r.guests))].sort((x, y) => x - y);
  const line = (...cells) => console.log(cells.map((c, i) => String(c).padStart(i ? 11 : 4)).join(''));
  line('N', 'CPU a %', 'CPU b %', 'CPU c %', 'CPU d %', 'a/c', 'a/b', 'a/d', 'PSS a MB', 'PSS b MB', 'PSS c MB', 'PSS d MB',
    'fps a', 'fps b', 'fps c', 'fps d');
  const cpu = (n, w) => (get(n, w) ? mean(get(n, w).map((r) => r.cpu)) : NaN);
  const pss = (n, w) => (get(n, w) ? mean(get(n, w).map((r) => r.pssMB)) : NaN);
  const fps = (n, w) => (get(n, w) ? get(n, w).flatMap((r) => r.fps) : []);
  // '-' for a window not measured in the rows.
  const fixed = (x, digits) => (Number.isFinite(x) ? x.toFixed(digits) : '-');
  const fpsText = (xs) => (xs.length ? `${Math.min(...xs)}-${Math.max(...xs)}` : '-');
  for (const n of ns) {
    line(n, ...['a', 'b', 'c', 'd'].map((w) => fixed(cpu(n, w), 0)),
      ...['c', 'b', 'd'].map((w) => fixed(cpu(n, 'a') / cpu(n, w), 2)),
      ...['a', 'b', 'c', 'd'].map((w) => fixed(pss(n, w), 0)),
      ...['a', 'b', 'c', 'd'].map((w) => fpsText(fps(n, w))));
  }
  if (ns.length >= 2) {
    const [lo, hi] = [ns[0], ns[ns.length - 1]];
    const slope = (w) => (pss(hi, w) - pss(lo, w)) / (hi - lo);
    console.log(`PSS per remote participant (N=${lo}..${hi}): ${['a', 'b', 'c', 'd'].map((w) => `${w} ${fixed(slope(w), 1)} MB`).join(', ')}; a/c ${fixed(slope('a') / slope('c'), 2)}`);
  }
  for (const n of ns) {
    for (const w of ['a', 'b', 'c', 'd']) {
      for (const r of get(n, w) ?? []) console.log(`\nN=${n} ${r.name}: ${r.cpu}% ${r.pssMB} MB ${JSON.stringify(r.pssByRole ?? {})}\n${r.threads.map(([g, p]) => `  ${String(p).padStart(6)}%  ${g}`).join('\n')}`);
    }
  }
}

// --- main ------------------------------------------------------------------------------------------

if (opt.report) {
  report(opt.report);
} else {
  const guests = Number(opt.guests);
  const settle = Number(opt.settle);
  const seconds = Number(opt.window);
  const stack = await startWindow({ media: true, trustDevCa: true, display: true });
  let guestBrowser;
  try {
    const room = `bench-${guests}`;
    await stack.control('room', { room, inviteCode: null });
    guestBrowser = await chromium.launch(launchOptions({ extra: participantFlags() }));
    for (let i = 1; i <= guests; i += 1) await joinGuest(guestBrowser, room, `Гость ${i}`);
    await stack.page.goto('about:blank');
    for (const which of opt.only.split(',')) {
      const row = await measure(which, stack, room, guests, { settle, seconds });
      console.log(`N=${guests} ${row.name}: CPU ${row.cpu}%, PSS ${row.pssMB} MB, frames/s per remote video ${row.fps.join(' ')}`);
      if (opt.out) appendFileSync(opt.out, `${JSON.stringify(row)}\n`);
    }
  } finally {
    await guestBrowser?.close().catch(() => {});
    await stack.close();
  }
  process.exit(0);
}
