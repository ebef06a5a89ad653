// Start-up of the web client: the order of its requests, and what each page route opens.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { DEMO } from '@zorvik/testkit/devServers';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { waitForScreen } from '@zorvik/testkit/screens';
import { backendRequests, requestLines, signInContext } from './stack/helpers.mjs';
import { useStackPage } from './stack/stack.mjs';

const { stack, view } = useStackPage();

// A room the address joins asks for its token as soon as its screen shows; where none is asked for
// by this long after, none is asked for (the page has no later moment to join at).
const JOIN_ASKS_WITHIN_MS = 300;

const PLANERKA = 'Планёрка-отдела';
const TEAM = 'team-Планёрка';
const tokenBodies = () =>
  backendRequests(stack().controls, '/api/token').map((r) => JSON.parse(r.body));

describe('start-up order', () => {
  test('at "/" the brand file, then GET /api/me, then GET /api/sso/me, one after another', async () => {
    await stack().controls.delay({ path: '/api/me', ms: 400, times: 1 });
    await view().page.goto(`${APP_ORIGIN}/`);
    await waitForScreen(view().page, 'welcome');
    assert.deepEqual(view().requests.starts().slice(0, 3), ['GET /branding/brand.json', 'GET /api/me', 'GET /api/sso/me']);
    const [me, ssoMe] = backendRequests(stack().controls).filter((r) => r.path === '/api/me' || r.path === '/api/sso/me');
    assert.equal(me.path, '/api/me');
    assert.equal(ssoMe.path, '/api/sso/me');
    assert.ok(ssoMe.time - me.time >= 390, 'GET /api/sso/me waited for the answer of GET /api/me');
  });

  test('an invitation link joins at once after the sign-in reads, with an empty display name', async () => {
    await stack().controls.room({ room: 'abc', inviteCode: '1234' });
    await stack().controls.delay({ path: '/api/token', ms: 700, times: 1 });
    await view().page.goto(`${APP_ORIGIN}/room/abc?code=1234`);
    await waitForScreen(view().page, 'lobby');
    const busy = view().page.getByRole('button', { name: 'Подключение…' });
    await busy.waitFor();
    assert.equal(await busy.isDisabled(), true);
    await waitForScreen(view().page, 'room');
    assert.equal(await view().page.locator('.zc-room__name').innerText(), 'abc');
    // The lobby's own reads (room list, GET /api/me) follow the join.
    assert.deepEqual(
      requestLines(backendRequests(stack().controls)).slice(0, 3),
      ['GET /api/me', 'GET /api/sso/me', 'POST /api/token'],
    );
    assert.equal(backendRequests(stack().controls, '/api/token')[0].body, '{"room":"abc","displayName":"","inviteCode":"1234"}');
    assert.deepEqual(view().requests.starts().slice(0, 4), ['GET /branding/brand.json', 'GET /api/me', 'GET /api/sso/me', 'POST /api/token']);
    assert.equal(new URL(view().page.url()).pathname, '/room/abc', 'the address is kept');
  });

  test('a signed-in employee at "/" gets the lobby without GET /api/sso/me', async () => {
    await signInContext(view().context, DEMO.email, DEMO.password);
    await view().page.goto(`${APP_ORIGIN}/`);
    await waitForScreen(view().page, 'lobby');
    assert.equal(await view().page.locator('.zc-user__name').innerText(), DEMO.name);
    const lines = requestLines(backendRequests(stack().controls)).filter((l) => l !== 'POST /api/login');
    assert.equal(lines[0], 'GET /api/me');
    assert.ok(!lines.includes('GET /api/sso/me'), lines.join(', '));
  });
});

describe('page routes', () => {
  const cases = [
    { title: 'a room route without code fills the room in', path: '/room/abc', screen: 'lobby', room: 'abc', joined: null },
    { title: 'the query room fills in and its code is not used', path: '/?room=abc&code=1234', screen: 'lobby', room: 'abc', joined: null },
    { title: 'the query room wins over the route', path: '/room/abc?room=' + encodeURIComponent('Планёрка'), screen: 'lobby', room: 'Планёрка', joined: null },
    { title: 'a Cyrillic invitation link joins its room', path: `/room/${encodeURIComponent(PLANERKA)}?code=1234`, screen: 'room', joined: PLANERKA },
    { title: 'a mixed invitation link joins its room', path: `/room/${encodeURIComponent(TEAM)}?code=1234`, screen: 'room', joined: TEAM },
    { title: 'a broken percent sequence holds no room', path: '/room/ab%zz?code=1234', screen: 'welcome', joined: null },
    { title: 'the install shortcut opens what "/" opens', path: '/?action=new', screen: 'welcome', joined: null },
  ];
  for (const c of cases) {
    test(c.title, async () => {
      for (const room of [PLANERKA, TEAM]) await stack().controls.room({ room, inviteCode: '1234' });
      await view().page.goto(APP_ORIGIN + c.path);
      await waitForScreen(view().page, c.screen);
      if (c.room !== undefined) assert.equal(await view().page.inputValue('#l-room'), c.room);
      if (c.joined) {
        assert.equal(await view().page.locator('.zc-room__name').innerText(), c.joined);
        assert.deepEqual(tokenBodies(), [{ room: c.joined, displayName: '', inviteCode: '1234' }]);
      } else {
        await view().page.waitForTimeout(JOIN_ASKS_WITHIN_MS);
        assert.deepEqual(tokenBodies(), []);
      }
    });
  }

  test('a callback without state posts nothing and the address becomes "/"', async () => {
    await view().page.goto(`${APP_ORIGIN}/auth/callback?code=x`);
    await waitForScreen(view().page, 'welcome');
    assert.equal(new URL(view().page.url()).pathname + new URL(view().page.url()).search, '/');
    assert.deepEqual(backendRequests(stack().controls, '/api/sso/callback'), []);
  });

  test('a refused callback keeps its text for the lobby; the welcome screen does not show it', async () => {
    await view().page.goto(`${APP_ORIGIN}/auth/callback?code=bad&state=s1`);
    await waitForScreen(view().page, 'welcome');
    assert.equal(view().page.url(), `${APP_ORIGIN}/`);
    assert.equal(await view().page.locator('.zc-error').count(), 0);
    assert.deepEqual(
      requestLines(backendRequests(stack().controls)).slice(0, 3),
      ['POST /api/sso/callback', 'GET /api/me', 'GET /api/sso/me'],
    );
    assert.deepEqual(JSON.parse(backendRequests(stack().controls, '/api/sso/callback')[0].body), { code: 'bad', state: 's1', room: '' });
    await view().page.getByRole('button', { name: 'Войти как гость' }).click();
    await view().page.getByRole('button', { name: 'Продолжить как гость' }).click();
    await waitForScreen(view().page, 'lobby');
    assert.equal(await view().page.locator('.zc-error').innerText(), 'Код входа недействителен или устарел');
  });

  test('deep routes take the brand and the logo from the site root', async () => {
    await view().page.goto(`${APP_ORIGIN}/room/abc`);
    await waitForScreen(view().page, 'lobby');
    assert.equal(view().requests.starts()[0], 'GET /branding/brand.json');
    const logo = view().page.locator('.zc-lobby img');
    assert.equal(await logo.getAttribute('src'), '/branding/logo.png');
    assert.equal(await logo.getAttribute('alt'), 'Zorvik Call');
    await view().page.waitForFunction(() => document.querySelector('.zc-lobby img')?.naturalWidth === 256);
    assert.equal(await view().page.title(), 'Zorvik Call');
    assert.equal(await view().page.getAttribute('link[rel="icon"]', 'href'), '/branding/logo.png');
    assert.deepEqual(backendRequests(stack().controls, '/room/'), [], 'nothing under the route went to the backend');
  });

  test('leaving a room shows the lobby again at the same address', async () => {
    await stack().controls.room({ room: 'abc', inviteCode: '1234' });
    await view().page.goto(`${APP_ORIGIN}/room/abc?code=1234`);
    await waitForScreen(view().page, 'room');
    await view().page.getByRole('button', { name: 'Выйти' }).click();
    await waitForScreen(view().page, 'lobby');
    assert.equal(view().page.url(), `${APP_ORIGIN}/room/abc?code=1234`);
    assert.equal(await view().page.inputValue('#l-room'), 'abc');
    assert.equal(tokenBodies().length, 1, 'leaving does not join again');
  });
});
