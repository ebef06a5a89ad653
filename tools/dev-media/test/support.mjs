// Shared pieces of the tests: a media server, tokens, a page server and real browsers running livekit-client.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SignJWT } from 'jose';
import { chromium } from 'playwright-core';

export const testDir = path.dirname(fileURLToPath(import.meta.url));
export const KEY = 'devkey';
export const SECRET = 'devsecret-devsecret-devsecret-devsecret';

const require = createRequire(import.meta.url);
const umd = readFileSync(require.resolve('livekit-client'));

/** An access token as the development backend mints them. */
export function token({ identity, name = identity, room = 'test-room', secret = SECRET, key = KEY, ttl = '1h', grant = {} }) {
  return new SignJWT({
    name,
    video: { roomJoin: true, room, canPublish: true, canSubscribe: true, canPublishData: true, ...grant },
  })
    .setProtectedHeader({ alg: 'HS256' })
    .setIssuer(key)
    .setSubject(identity)
    .setNotBefore(Math.floor(Date.now() / 1000) - 10)
    .setExpirationTime(ttl)
    .sign(new TextEncoder().encode(secret));
}

/** Serves the test page and livekit-client on 127.0.0.1. */
export async function startPageServer() {
  const files = {
    '/': ['text/html', readFileSync(path.join(testDir, 'page.html'))],
    '/page.js': ['text/javascript', readFileSync(path.join(testDir, 'page.js'))],
    '/livekit-client.umd.js': ['text/javascript', umd],
  };
  const server = http.createServer((req, res) => {
    const file = files[new URL(req.url, 'http://x').pathname];
    if (!file) return res.writeHead(404).end();
    res.writeHead(200, { 'content-type': file[0] }).end(file[1]);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export async function launchBrowser() {
  const args = [
    '--headless=new',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-gpu',
    '--disable-quic',
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

/** A participant's page: a fresh browser context, so each has its own devices and storage. */
export async function openParticipant(browser, pageOrigin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const logs = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') logs.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => logs.push(`pageerror: ${e.message}`));
  await page.goto(pageOrigin);
  return {
    page,
    logs,
    call: (name, ...args) => page.evaluate(([n, a]) => window.zc[n](...a), [name, args]),
    read: (expr) => page.evaluate(expr),
    close: () => context.close(),
  };
}

/** Polls `probe` until it returns something truthy; fails with `what` and the last value after `timeout` ms. */
export async function waitUntil(what, probe, timeout = 30_000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(last)}`);
}
