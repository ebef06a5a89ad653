// The update check of the real program: a copy of the test build in a directory of its own, the
// development backend on the test backend port serving the manifest and packages, Debian's tar and
// minisign making and signing the packages with the key the build was given (scripts/make-update-key.sh).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, beforeEach, test } from 'node:test';
import { devControl, startBackend } from '#testkit/devServers';
import { certDir, repoRoot } from '#testkit/paths';
import { makeHome, programPath, startProgram, waitForHealth } from '#testkit/program';
import { waitFor } from '#testkit/wait';
import { httpGet, logTexts, settledLog, startBus, startDisplay, visibleWindows } from './support/harness.mjs';
import { trayControls } from './support/tray.mjs';

const keyDir = path.join(repoRoot, '.dev/update-key');
const caBundle = path.join(certDir, 'ca-bundle.pem');
const startLine = '=== запуск Zorvik Call 0.1.0 ===';
const noUpdate = '[updater] обновлений нет';
const available = '[updater] доступна версия 0.1.1';
const installed = '[updater] обновление установлено, перезапуск';
const packageName = 'zorvik-call-0.1.1-linux-x86_64.tar.gz';
const packagePath = `/updates/files/${packageName}`;

// The program checks for an update once, at its start, and writes the lines of that check together:
// nothing more comes this long after the last one.
const UPDATER_QUIET_MS = 1000;

let display;
let bus;
let backend;
let updatesDir;
before(async () => {
  const pub = readFileSync(path.join(keyDir, 'minisign.pub'));
  assert.ok(readFileSync(programPath).includes(pub.toString('base64')),
    `${programPath} was not built with -DZC_UPDATE_PUBKEY=$(bash scripts/make-update-key.sh)`);
  updatesDir = mkdtempSync(path.join(tmpdir(), 'zc-updates-'));
  backend = await startBackend({ updatesDir });
  display = await startDisplay();
  bus = await startBus();
});
after(async () => {
  await bus?.stop();
  await display?.stop();
  await backend?.close();
  if (updatesDir) rmSync(updatesDir, { recursive: true, force: true });
});

beforeEach(() => backend.reset());  // rules and recorded requests of one test only

// The next manifest request (only that one) offers `manifest`; later ones get the backend's
// "no newer version", so a restarted copy does not update again.
const offerOnce = (manifest) => devControl(backend, 'fail', { path: '/updates/latest.json', status: 200, body: manifest, times: 1 });

// Clean-ups of one test, run last-in first-out (t.after runs its hooks in the order they were added).
function cleanups(t) {
  const stack = [];
  t.after(async () => { while (stack.length) await stack.pop()(); });
  return (fn) => stack.push(fn);
}

// The installed program: a copy of the test build in a directory of its own.
function installCopy(later) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zc-installed-'));
  const binary = path.join(dir, 'zorvik-call');
  copyFileSync(programPath, binary);
  chmodSync(binary, 0o755);
  later(() => rmSync(dir, { recursive: true, force: true }));
  return { dir, binary };
}

// The version note the build writes into the program (owner "Zorvik", type 1, the version text).
function versionNote(version) {
  const pad = (b) => Buffer.concat([b, Buffer.alloc((4 - (b.length % 4)) % 4)]);
  const owner = Buffer.from('Zorvik\0');
  const desc = Buffer.from(`${version}\0`);
  const head = Buffer.alloc(12);
  head.writeUInt32LE(owner.length, 0);
  head.writeUInt32LE(desc.length, 4);
  head.writeUInt32LE(1, 8);
  return Buffer.concat([head, pad(owner), pad(desc)]);
}

// The test build rewritten by binutils' objcopy: its version note naming `version` (of the length of
// the build's own, so the section keeps its size) and, when asked, a loader that does not exist, as
// in a program built for another system.
function rewrittenProgram(stage, { version, missingLoader = false }) {
  const sections = [];
  const note = path.join(stage, 'note');
  writeFileSync(note, versionNote(version));
  sections.push('--update-section', `.note.zorvik.version=${note}`);
  if (missingLoader) {
    const original = path.join(stage, 'interp.orig');
    execFileSync('objcopy', ['-O', 'binary', '--only-section=.interp', programPath, original]);
    const loader = Buffer.alloc(statSync(original).size);
    loader.write('/zc-missing-loader/ld.so');
    writeFileSync(path.join(stage, 'interp'), loader);
    sections.push('--update-section', `.interp=${path.join(stage, 'interp')}`);
  }
  const out = path.join(stage, 'rewritten');
  execFileSync('objcopy', [...sections, programPath, out]);
  return readFileSync(out);
}

// A package offered as `version` (0.1.1 unless told), signed with `secretKey`. Its program is, unless
// given, the test build carrying the version offered, with a marker appended (an ELF file runs the
// same with bytes after its end), so the installed file tells which one it is.
function makePackage(later, secretKey = path.join(keyDir, 'minisign.key'), { version = '0.1.1', program, missingLoader } = {}) {
  const stage = mkdtempSync(path.join(tmpdir(), 'zc-package-'));
  later(() => rmSync(stage, { recursive: true, force: true }));
  program ??= Buffer.concat([rewrittenProgram(stage, { version, missingLoader }), Buffer.from(`\nzorvik-call update test ${version}\n`)]);
  writeFileSync(path.join(stage, 'zorvik-call'), program, { mode: 0o755 });
  const file = path.join(updatesDir, packageName);
  execFileSync('tar', ['--format=ustar', '--owner=0', '--group=0', '--numeric-owner', '-czf', file, '-C', stage, 'zorvik-call']);
  const sig = path.join(stage, 'package.minisig');
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', file, '-x', sig, '-t', `zorvik-call ${version} linux-x86_64`], { stdio: ['ignore', 'ignore', 'pipe'] });
  const manifest = {
    version, notes: 'test', pub_date: new Date().toISOString(),
    platforms: { 'linux-x86_64': { url: `${backend.origin}${packagePath}`, signature: readFileSync(sig).toString('base64') } },
  };
  return { program, manifest };
}

// An HTTPS server (the development certificate, 127.0.0.1 port 0) that takes requests and never
// answers: a download that does not end while the test runs.
async function startStalledServer(later) {
  const server = createServer({ cert: readFileSync(path.join(certDir, 'server.pem')), key: readFileSync(path.join(certDir, 'server-key.pem')) });
  const requests = [];
  server.on('request', (req) => requests.push(req.url));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  later(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  return { url: (p) => `https://localhost:${server.address().port}${p}`, requests };
}

function otherKey(later) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zc-otherkey-'));
  later(() => rmSync(dir, { recursive: true, force: true }));
  execFileSync('minisign', ['-G', '-W', '-p', path.join(dir, 'k.pub'), '-s', path.join(dir, 'k.key')], { stdio: 'ignore' });
  return path.join(dir, 'k.key');
}

function start(later, home, binary) {
  const app = startProgram({ home, display, bus, binary, env: { SSL_CERT_FILE: caBundle } });
  later(() => app.stop());
  return app;
}

const updaterLines = (home) => logTexts(home).filter((l) => l.startsWith('[updater]'));

// Processes running `binary` (the restarted copy is not our child), by their /proc entries; the
// kernel adds " (deleted)" once the file is gone.
function pidsRunning(binary) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`);
      if (exe === binary || exe === `${binary} (deleted)`) pids.push(Number(entry));
    } catch { /* gone or not ours */ }
  }
  return pids;
}

async function stopPid(pid) {
  try { process.kill(pid, 'SIGTERM'); } catch { return; }
  await waitFor(`process ${pid} to end`, () => !existsSync(`/proc/${pid}`), { timeoutMs: 5000 }).catch(() => {
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  });
}

test('no newer version: one "обновлений нет" line and nothing installed', async (t) => {
  const later = cleanups(t);
  const h = makeHome();
  later(() => h.remove());
  const { binary } = installCopy(later);
  const before = statSync(binary);
  const app = start(later, h.home, binary);
  await waitForHealth();
  await waitFor('the update check', () => updaterLines(h.home).length > 0);
  await sleep(UPDATER_QUIET_MS);  // nothing more comes
  assert.deepEqual(updaterLines(h.home), [noUpdate]);
  assert.deepEqual(app.stderr().split('\n').filter((l) => l.startsWith('[updater]')), [noUpdate]);
  assert.equal(statSync(binary).ino, before.ino);
  assert.equal(backend.requests('/updates/').filter((r) => r.path === '/updates/latest.json').length, 1);
});

test('a newer signed version is installed over the program, which restarts as the new file', async (t) => {
  const later = cleanups(t);
  const h = makeHome();
  later(() => h.remove());
  const { binary } = installCopy(later);
  const { program, manifest } = makePackage(later);
  await offerOnce(manifest);
  const app = start(later, h.home, binary);
  const copies = [];
  later(async () => { for (const pid of new Set([...copies, ...pidsRunning(binary)])) await stopPid(pid); });

  const { code } = await app.exited;
  assert.equal(code, 0);
  assert.ok(readFileSync(binary).equals(program), 'the installed file is the package\'s program');
  assert.equal(statSync(binary).mode & 0o777, 0o755);
  assert.deepEqual(readdirSync(path.dirname(binary)), ['zorvik-call']);

  // The new copy: its own start line, the window, the page, and no second update.
  await waitForHealth();
  copies.push(...pidsRunning(binary));
  await waitFor('the new copy\'s check', () => logTexts(h.home).slice(logTexts(h.home).lastIndexOf(startLine)).includes(noUpdate), { timeoutMs: 20000 });
  const lines = logTexts(h.home);
  assert.equal(lines.filter((l) => l === startLine).length, 2, lines.join('\n'));
  assert.deepEqual(updaterLines(h.home), [available, installed, noUpdate]);
  assert.ok(lines.indexOf(installed) < lines.lastIndexOf(startLine));
  assert.equal(pidsRunning(binary).length, 1);
  await waitFor('the new copy\'s window', () => visibleWindows(display).length === 1);
});

test('a package signed by another key is not installed and the program goes on', async (t) => {
  const later = cleanups(t);
  const h = makeHome();
  later(() => h.remove());
  const { binary } = installCopy(later);
  const original = readFileSync(binary);
  const { manifest } = makePackage(later, otherKey(later));
  await offerOnce(manifest);
  const app = start(later, h.home, binary);
  await waitForHealth();
  await waitFor('the install failure', () => updaterLines(h.home).length >= 2);
  await sleep(UPDATER_QUIET_MS);
  const lines = updaterLines(h.home);
  assert.equal(lines.length, 2, lines.join('\n'));
  assert.equal(lines[0], available);
  assert.match(lines[1], /^\[updater\] установка не удалась: пакет подписан другим ключом \([0-9A-F]{1,16}, ожидался [0-9A-F]{1,16}\)$/);
  assert.deepEqual(app.stderr().split('\n').filter((l) => l.startsWith('[updater]')), lines);
  assert.ok(readFileSync(binary).equals(original), 'the installed file is unchanged');
  assert.deepEqual(readdirSync(path.dirname(binary)), ['zorvik-call']);
  assert.equal(app.child.exitCode, null);
  await waitForHealth();
});

test('quitting from the tray during a slow download ends the program at once', async (t) => {
  const later = cleanups(t);
  const h = makeHome();
  later(() => h.remove());
  const { binary } = installCopy(later);
  const original = readFileSync(binary);
  const stalled = await startStalledServer(later);
  const { manifest } = makePackage(later);
  manifest.platforms['linux-x86_64'].url = stalled.url(`/${packageName}`);
  await offerOnce(manifest);
  const app = start(later, h.home, binary);
  await waitForHealth();
  await waitFor('the download to start', () => stalled.requests.length === 1 && updaterLines(h.home).includes(available), { timeoutMs: 20000 });

  await trayControls(display).chooseTrayItem(2);  // "Выход"
  const began = Date.now();
  const { code } = await app.exited;
  assert.equal(code, 0);
  assert.ok(Date.now() - began < 5000, `ended after ${Date.now() - began} ms`);
  assert.deepEqual(updaterLines(h.home), [available]);
  assert.ok(readFileSync(binary).equals(original), 'the installed file is unchanged');
});

test('a signed package that is not the offered program is refused once, the file unchanged, no loop', async (t) => {
  const cases = [
    { title: 'the running 0.1.0 program offered as 0.2.0', version: '0.2.0', program: () => readFileSync(programPath),
      error: '[updater] установка не удалась: программа в пакете версии «0.1.0», а предложена версия 0.2.0' },
    { title: 'an empty program', version: '0.1.1', program: () => Buffer.alloc(0),
      error: '[updater] установка не удалась: программа в пакете пуста' },
  ];
  for (const c of cases) {
    await t.test(c.title, async (t) => {
      backend.reset();
      const later = cleanups(t);
      const h = makeHome();
      later(() => h.remove());
      const { binary } = installCopy(later);
      const original = readFileSync(binary);
      const { manifest } = makePackage(later, undefined, { version: c.version, program: c.program() });
      // Offered at every request: a program that installed it would install it again at its next start.
      await devControl(backend, 'fail', { path: '/updates/latest.json', status: 200, body: manifest });
      const app = start(later, h.home, binary);
      await waitForHealth();
      await waitFor('the install failure', () => updaterLines(h.home).length >= 2);
      await settledLog(h.home);
      assert.deepEqual(updaterLines(h.home), [`[updater] доступна версия ${c.version}`, c.error]);
      assert.deepEqual(app.stderr().split('\n').filter((l) => l.startsWith('[updater]')), updaterLines(h.home));
      assert.ok(readFileSync(binary).equals(original), 'the installed file is unchanged');
      assert.deepEqual(readdirSync(path.dirname(binary)), ['zorvik-call']);
      assert.equal(app.child.exitCode, null);
      assert.equal(logTexts(h.home).filter((l) => l === startLine).length, 1);
      assert.equal(backend.requests('/updates/').filter((r) => r.path === '/updates/latest.json').length, 1);
      await waitForHealth();
    });
  }
});

test('a restart that cannot start the new copy leaves the program running on its port', async (t) => {
  const later = cleanups(t);
  const h = makeHome();
  later(() => h.remove());
  const { binary } = installCopy(later);
  const { program, manifest } = makePackage(later, undefined, { missingLoader: true });
  await offerOnce(manifest);
  const app = start(later, h.home, binary);
  later(async () => { for (const pid of pidsRunning(binary)) await stopPid(pid); });
  await waitFor('the restart failure', () => updaterLines(h.home).length >= 3, { timeoutMs: 20000 });
  await settledLog(h.home);
  assert.deepEqual(updaterLines(h.home), [available, installed,
    `[updater] установка не удалась: cannot start ${binary}: No such file or directory`]);
  assert.ok(readFileSync(binary).equals(program), 'the package\'s program was installed');
  // The same copy goes on: its window, its server on the port, one start line.
  assert.equal(app.child.exitCode, null);
  await waitForHealth();
  assert.equal((await httpGet('/')).status, 200);
  assert.equal(visibleWindows(display).length, 1);
  assert.equal(logTexts(h.home).filter((l) => l === startLine).length, 1);
  assert.deepEqual(pidsRunning(binary), [app.child.pid]);
});
