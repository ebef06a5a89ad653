import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Client, start } from './support.mjs';

const APP = 'http://127.0.0.1:47999';

/** Follows the sign-on like a browser: login URL, the provider's page, its form, the redirect. */
async function signOnAtProvider(client, { name = 'Мария Иванова', email = 'maria@zorvik.local' } = {}) {
  const login = await client.get('/api/sso/login');
  assert.equal(login.status, 200);
  const url = new URL(login.json.url);
  const page = await client.get(url.pathname + url.search);
  assert.equal(page.status, 200);
  assert.match(page.headers['content-type'], /^text\/html/);
  const state = page.text.match(/name="state" value="([^"]+)"/)[1];
  assert.equal(state, url.searchParams.get('state'));
  const form = new URLSearchParams({ state, name, email }).toString();
  const submitted = await client.send('POST', '/idp/authorize', {
    body: form,
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
  });
  return { login, url, page, submitted, state };
}

describe('single sign-on', () => {
  let backend, ca;
  before(async () => ({ backend, ca } = await start({ appOrigin: APP })));
  after(() => backend.close());

  test('config names the provider', async () => {
    const res = await new Client(backend.origin, ca).get('/api/sso/config');
    assert.deepEqual(res.json, { enabled: true, providerName: 'Zorvik ID' });
  });

  test('round trip: provider page on this backend, redirect to the app callback, callback signs in', async () => {
    const client = new Client(backend.origin, ca);
    const { url, page, submitted, state } = await signOnAtProvider(client, { name: 'Сергей <b>', email: 'S@Zorvik.local' });
    assert.equal(url.origin, backend.origin);
    assert.equal(url.pathname, '/idp/authorize');
    assert.equal(url.searchParams.get('redirect_uri'), `${APP}/auth/callback`);
    assert.match(page.text, /Вход в Zorvik ID/);

    assert.equal(submitted.status, 303);
    const back = new URL(submitted.headers.location);
    assert.equal(`${back.origin}${back.pathname}`, `${APP}/auth/callback`);
    assert.equal(back.searchParams.get('state'), state);
    const code = back.searchParams.get('code');
    assert.ok(code);

    assert.equal((await client.get('/api/sso/me')).status, 401);
    const done = await client.post('/api/sso/callback', { code, state, room: '' });
    assert.equal(done.status, 200);
    assert.deepEqual(done.json.user, { id: done.json.user.id, email: 's@zorvik.local', name: 'Сергей <b>' });
    assert.ok(done.headers['set-cookie'].some((c) => /^zc_session=[\w-]+; Path=\/; HttpOnly; Secure; SameSite=Lax$/.test(c)));

    const me = await client.get('/api/sso/me');
    assert.equal(me.status, 200);
    assert.equal(me.json.user.name, 'Сергей <b>');
    assert.equal((await client.get('/api/me')).status, 401, 'an SSO session is no employee session');
    assert.equal((await client.get('/api/rooms')).status, 200, 'an SSO user sees the room list');

    const token = await client.post('/api/token', { room: 'sso-room', displayName: 'x' });
    assert.equal(token.json.displayName, 'Сергей <b>');
    assert.equal(token.json.guestRoom, false);

    const reused = await client.post('/api/sso/callback', { code, state, room: '' });
    assert.equal(reused.status, 400);
    assert.deepEqual(reused.json, { error: 'Код входа недействителен или устарел' });
  });

  test("the provider page escapes what it shows and accepts only this app's callback", async () => {
    const client = new Client(backend.origin, ca);
    const { url } = await signOnAtProvider(client);
    const bad = new URL(url);
    bad.searchParams.set('redirect_uri', 'https://evil.invalid/auth/callback');
    const refused = await client.get(bad.pathname + bad.search);
    assert.equal(refused.status, 400);
    assert.match(refused.text, /Некорректный запрос входа/);

    const unknownState = new URL(url);
    unknownState.searchParams.set('state', 'made-up');
    assert.equal((await client.get(unknownState.pathname + unknownState.search)).status, 400);

    const login = await client.get('/api/sso/login');
    const state = new URL(login.json.url).searchParams.get('state');
    const form = new URLSearchParams({ state, name: '"><script>x</script>', email: '' }).toString();
    const again = await client.send('POST', '/idp/authorize', { body: form, headers: { 'content-type': 'application/x-www-form-urlencoded' } });
    assert.equal(again.status, 200);
    assert.match(again.text, /Укажите e-mail/);
    assert.ok(!again.text.includes('<script>x'), 'input is escaped');
  });

  test('a callback is refused unless code, state and the browser that started the sign-on agree', async () => {
    const first = new Client(backend.origin, ca);
    const a = await signOnAtProvider(first);
    const codeA = new URL(a.submitted.headers.location).searchParams.get('code');

    // Another browser cannot finish the first one's sign-on (no state cookie of its own).
    const other = new Client(backend.origin, ca);
    const planted = await other.post('/api/sso/callback', { code: codeA, state: a.state, room: '' });
    assert.equal(planted.status, 400);
    assert.deepEqual(planted.json, { error: 'Сеанс входа не совпадает, начните вход заново' });
    assert.equal((await other.get('/api/sso/me')).status, 401);

    const b = await signOnAtProvider(first);
    const codeB = new URL(b.submitted.headers.location).searchParams.get('code');
    const wrongState = await first.post('/api/sso/callback', { code: codeB, state: a.state, room: '' });
    assert.equal(wrongState.status, 400);

    const cases = [
      { body: { code: '', state: 's' }, error: 'Не хватает параметров входа' },
      { body: { state: 's' }, error: 'Не хватает параметров входа' },
      { body: { code: 'nope', state: 's' }, error: 'Код входа недействителен или устарел' },
    ];
    for (const c of cases) {
      const res = await first.post('/api/sso/callback', c.body);
      assert.equal(res.status, 400);
      assert.deepEqual(res.json, { error: c.error });
    }
    assert.equal((await first.get('/api/sso/me')).status, 401);
  });
});
