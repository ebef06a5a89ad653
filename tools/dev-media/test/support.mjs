// Shared pieces of the tests: a media server, tokens, a page server and real browsers running livekit-client.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchOptions, participantFlags } from '@zorvik/testkit/browser';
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

/** Debian's Chromium as a call participant's: fake camera and microphone, allowed without asking. */
export function launchBrowser() {
  return chromium.launch(launchOptions({ extra: participantFlags() }));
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
