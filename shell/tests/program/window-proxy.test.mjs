// The real window's own requests: through the loopback server to the backend and back, the
// backend's session cookie kept by the browser view for the loopback origin and sent again, and
// the backend's TLS certificate judged by the browser view itself when the page leaves for it.
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { DEMO } from '#testkit/devServers';
import { APP_ORIGIN } from '#testkit/ports';
import { openHome, startWindow } from './support/window.mjs';

let w;
before(async () => { w = await startWindow(); });
after(async () => { await w?.close(); });
beforeEach(async () => {
  w.backend.reset();
  await openHome(w.page, 'welcome');
});

// One request from the page's own fetch, as the web client makes it (same origin, default credentials).
const pageFetch = (method, pathname, body) => w.page.evaluate(async ([m, p, b]) => {
  const res = await fetch(p, b === undefined ? { method: m } : { method: m, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(b) });
  return { status: res.status, body: await res.json() };
}, [method, pathname, body]);

async function storedCookies() {
  const cdp = await w.page.context().newCDPSession(w.page);
  try {
    return (await cdp.send('Network.getCookies', { urls: [`${APP_ORIGIN}/`, `${APP_ORIGIN}/api/me`] })).cookies;
  } finally {
    await cdp.detach();
  }
}

const fromWindow = (r) => /QtWebEngine\/6\./.test(String(r.headers['user-agent']));

test('a sign-in from the page stores the HttpOnly session cookie, the next request carries it, sign-out removes it', async () => {
  const login = await pageFetch('POST', '/api/login', { email: DEMO.email, password: DEMO.password });
  assert.equal(login.status, 200);
  assert.equal(login.body.employee.name, DEMO.name);
  const [loginSeen] = w.backend.requests('/api/login');
  assert.ok(fromWindow(loginSeen), `the backend heard the window itself: ${loginSeen.headers['user-agent']}`);
  assert.deepEqual(JSON.parse(loginSeen.body), { email: DEMO.email, password: DEMO.password });

  const session = (await storedCookies()).find((c) => c.name === 'zc_session');
  assert.ok(session, 'the browser view stored the session cookie');
  assert.deepEqual([session.domain, session.path, session.httpOnly], ['127.0.0.1', '/', true]);
  assert.ok(!(await w.page.evaluate(() => document.cookie)).includes('zc_session'), 'not readable by the page');

  const me = await pageFetch('GET', '/api/me');
  assert.deepEqual([me.status, me.body.employee.email], [200, DEMO.email]);
  const meSeen = w.backend.requests('/api/me').at(-1);
  assert.match(String(meSeen.headers.cookie), new RegExp(`(^|; )zc_session=${session.value}(;|$)`));

  assert.equal((await pageFetch('POST', '/api/logout', {})).status, 200);
  assert.equal((await storedCookies()).find((c) => c.name === 'zc_session'), undefined);
  assert.deepEqual(await pageFetch('GET', '/api/me'), { status: 401, body: { error: 'Не выполнен вход' } });
});

test("a backend cookie for another domain and SameSite=None is kept as the loopback origin's own", async () => {
  // Kept as sent, Domain=localhost would not be stored for 127.0.0.1 at all.
  await w.control('fail', {
    path: '/api/me', status: 200, times: 1, body: { probe: true },
    headers: [['Set-Cookie', 'zc_probe=1; Domain=localhost; Path=/; SameSite=None; HttpOnly'], ['Set-Cookie', 'zc_other=2; Path=/api']],
  });
  assert.deepEqual(await pageFetch('GET', '/api/me'), { status: 200, body: { probe: true } });
  const byName = Object.fromEntries((await storedCookies()).map((c) => [c.name, c]));
  assert.deepEqual([byName.zc_probe?.domain, byName.zc_probe?.value, byName.zc_probe?.sameSite], ['127.0.0.1', '1', undefined]);
  assert.deepEqual([byName.zc_other?.domain, byName.zc_other?.path], ['127.0.0.1', '/api']);
  await pageFetch('GET', '/api/me');
  assert.match(String(w.backend.requests('/api/me').at(-1).headers.cookie), /zc_probe=1/);
});

test("the browser view refuses the backend's certificate when its CA is not among the user's roots", async () => {
  const { url } = (await pageFetch('GET', '/api/sso/login')).body;
  assert.match(url, /^https:\/\/localhost:\d+\/idp\/authorize\?/);
  await assert.rejects(w.page.goto(url), /net::ERR_CERT_AUTHORITY_INVALID/);
  assert.equal(w.backend.requests('/idp/').length, 0, 'no request reached the provider');
});
