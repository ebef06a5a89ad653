// The welcome screen: its choices, password and guest sign-in, the single sign-on round trip, the brand.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ADMIN, DEMO } from '@zorvik/testkit/devServers';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { waitForScreen } from '@zorvik/testkit/screens';
import { answered, backendRequests, painted } from './stack/helpers.mjs';
import { useStackPage } from './stack/stack.mjs';

const { stack, view } = useStackPage();

const openWelcome = async () => {
  await view().page.goto(`${APP_ORIGIN}/`);
  await waitForScreen(view().page, 'welcome');
};
const button = (name) => view().page.getByRole('button', { name, exact: true });
const cardButtons = () => view().page.locator('.zc-card button').allInnerTexts();
const json = (value) => JSON.stringify(value);

describe('choices', () => {
  const cases = [
    { title: 'both configurations on', fails: [], buttons: ['Войти через Zorvik ID', 'Вход по паролю', 'Войти как гость'] },
    { title: 'both configuration reads fail', fails: [{ path: '/api/sso/config', status: 500 }, { path: '/api/auth/config', status: 503, body: 'down' }], buttons: ['Вход по паролю', 'Войти как гость'] },
    { title: 'the auth configuration turns single sign-on off', fails: [{ path: '/api/auth/config', status: 200, body: { ssoEnabled: false } }], buttons: ['Вход по паролю', 'Войти как гость'] },
    { title: 'password off and no single sign-on', fails: [{ path: '/api/auth/config', status: 200, body: { passwordEnabled: false } }, { path: '/api/sso/config', status: 404 }], buttons: ['Войти как гость'] },
  ];
  for (const c of cases) {
    test(c.title, async () => {
      for (const rule of c.fails) await stack().controls.fail(rule);
      await openWelcome();
      // Both reads have answered and the page has drawn what they say.
      await answered(view().page, /\/api\/(sso|auth)\/config$/, 2);
      await painted(view().page);
      assert.deepEqual(await cardButtons(), c.buttons);
    });
  }

  test('the guest note and back', async () => {
    await openWelcome();
    await button('Войти как гость').click();
    assert.equal(
      await view().page.locator('.zc-card p').innerText(),
      'Войдите по имени. Если встреча защищена кодом — его введёте на следующем шаге.',
    );
    assert.deepEqual(await cardButtons(), ['Продолжить как гость', '← Назад']);
    await button('← Назад').click();
    await button('Войти как гость').click();
    await button('Продолжить как гость').click();
    await waitForScreen(view().page, 'lobby');
    assert.equal(await view().page.locator('.zc-user__name').innerText(), 'Гость');
    assert.equal(await view().page.locator('.zc-user__role').innerText(), 'Гостевой доступ');
    assert.equal(await view().page.locator('.zc-user__avatar').innerText(), 'Г');
  });
});

describe('password sign-in', () => {
  test('a wrong password shows the backend text and keeps the fields', async () => {
    await openWelcome();
    await button('Вход по паролю').click();
    assert.equal(await view().page.evaluate(() => document.activeElement?.id), 'w-email');
    await view().page.fill('#w-email', DEMO.email);
    await view().page.fill('#w-pass', 'wrong');
    await button('Войти').click();
    assert.equal(await view().page.locator('.zc-error').innerText(), 'Неверный e-mail или пароль');
    assert.equal(await view().page.inputValue('#w-email'), DEMO.email);
    assert.equal(await view().page.inputValue('#w-pass'), 'wrong');
    assert.deepEqual(JSON.parse(backendRequests(stack().controls, '/api/login')[0].body), { email: DEMO.email, password: 'wrong' });
    await button('← Назад').click();
    assert.equal(await view().page.locator('.zc-error').count(), 0, 'back clears the error');
  });

  test('the button needs an e-mail beyond spaces and any password; spaces are sent as typed', async () => {
    await openWelcome();
    await button('Вход по паролю').click();
    await view().page.fill('#w-email', '   ');
    await view().page.fill('#w-pass', 'x');
    assert.equal(await button('Войти').isDisabled(), true);
    await view().page.fill('#w-email', 'a@b.c');
    await view().page.fill('#w-pass', '');
    assert.equal(await button('Войти').isDisabled(), true);
    await view().page.fill('#w-pass', '   ');
    assert.equal(await button('Войти').isDisabled(), false);
    await button('Войти').click();
    await view().page.locator('.zc-error').waitFor();
    assert.equal(JSON.parse(backendRequests(stack().controls, '/api/login')[0].body).password, '   ');
  });

  test('a refusal without a text shows "Не удалось войти"', async () => {
    await stack().controls.fail({ path: '/api/login', status: 401 });
    await openWelcome();
    await button('Вход по паролю').click();
    await view().page.fill('#w-email', DEMO.email);
    await view().page.fill('#w-pass', DEMO.password);
    await button('Войти').click();
    assert.equal(await view().page.locator('.zc-error').innerText(), 'Не удалось войти');
  });

  for (const who of [{ ...DEMO, role: 'Сотрудник' }, { ...ADMIN, role: 'Администратор' }]) {
    test(`${who.role} signs in and reaches the lobby`, async () => {
      await stack().controls.delay({ path: '/api/login', ms: 400, times: 1 });
      await openWelcome();
      await button('Вход по паролю').click();
      await view().page.fill('#w-email', who.email);
      await view().page.fill('#w-pass', who.password);
      await button('Войти').click();
      assert.equal(await button('Вход…').isDisabled(), true);
      await waitForScreen(view().page, 'lobby');
      assert.equal(await view().page.locator('.zc-user__name').innerText(), who.name);
      assert.equal(await view().page.locator('.zc-user__role').innerText(), who.role);
      assert.equal(await view().page.locator('#l-name').count(), 0, 'an employee has no name field');
    });
  }
});

describe('single sign-on', () => {
  test('round trip through the identity provider back to the lobby at "/"', async () => {
    await openWelcome();
    await button('Войти через Zorvik ID').click();
    await view().page.waitForURL(/\/idp\/authorize\?/);
    await view().page.fill('#idp-name', 'Пётр Сидоров');
    await view().page.fill('#idp-email', 'petr@zorvik.local');
    await view().page.getByRole('button', { name: 'Войти' }).click();
    await waitForScreen(view().page, 'lobby');
    assert.equal(view().page.url(), `${APP_ORIGIN}/`);
    // The lobby is handed no single sign-on user; the backend session is what counts.
    const me = await view().page.evaluate(() => fetch('/api/sso/me').then((r) => r.json()));
    assert.equal(me.user.name, 'Пётр Сидоров');
    // A reload finds the sign-on through GET /api/sso/me and goes straight to the lobby.
    await view().page.reload();
    await waitForScreen(view().page, 'lobby');
    const callback = backendRequests(stack().controls, '/api/sso/callback');
    assert.equal(callback.length, 1);
    assert.deepEqual(Object.keys(JSON.parse(callback[0].body)), ['code', 'state', 'room']);
    assert.equal(JSON.parse(callback[0].body).room, '');
  });

  const refusals = [
    { title: 'a refused start', rule: { path: '/api/sso/login', status: 500, body: { error: 'сбой' } } },
    { title: 'a start to a javascript: address', rule: { path: '/api/sso/login', status: 200, body: { url: 'javascript:alert(1)' } } },
    { title: 'a start without an address', rule: { path: '/api/sso/login', status: 200, body: {} } },
  ];
  for (const c of refusals) {
    test(`${c.title} shows "Не удалось начать вход" and the button comes back`, async () => {
      await stack().controls.fail(c.rule);
      await openWelcome();
      await button('Войти через Zorvik ID').click();
      assert.equal(await view().page.locator('.zc-error').innerText(), 'Не удалось начать вход');
      assert.equal(await button('Войти через Zorvik ID').isEnabled(), true);
      assert.equal(view().page.url(), `${APP_ORIGIN}/`);
    });
  }
});

describe('brand', () => {
  test('the built-in brand: names, tagline, footer link, title and icon', async () => {
    await openWelcome();
    assert.equal(await view().page.locator('.zc-brand__name').innerText(), 'Zorvik Call');
    assert.equal(await view().page.locator('.zc-brand__tagline').innerText(), 'Видеоконференции Zorvik');
    assert.equal(await view().page.getAttribute('.zc-brand__logo', 'src'), '/branding/logo.png');
    const link = view().page.locator('.zc-footer a');
    assert.equal(await link.innerText(), 'Zorvik Call · экосистема Zorvik');
    assert.equal(await link.getAttribute('href'), 'https://zorvik.ru/');
    assert.equal(await link.getAttribute('target'), '_blank');
    assert.equal(await link.getAttribute('rel'), 'noreferrer');
    assert.equal(await view().page.title(), 'Zorvik Call');
    assert.equal(await view().page.getAttribute('link[rel="icon"]', 'href'), '/branding/logo.png');
  });

  test('a brand file of its own: missing tagline, unsafe home link, empty page icon', async () => {
    await view().context.route('**/branding/brand.json', (route) =>
      route.fulfill({ contentType: 'application/json', body: json({ productName: 'Acme <i>Meet</i>', tagline: null, faviconUrl: '', links: { home: 'javascript:alert(1)' } }) }));
    await openWelcome();
    assert.equal(await view().page.locator('.zc-brand__name').innerText(), 'Acme <i>Meet</i>');
    assert.equal(await view().page.locator('.zc-brand__tagline').innerText(), 'Видеоконференции');
    assert.equal(await view().page.getAttribute('.zc-footer a', 'href'), 'https://zorvik.ru/');
    assert.equal(await view().page.title(), 'Acme <i>Meet</i>');
    assert.equal(await view().page.getAttribute('link[rel="icon"]', 'href'), '/icons/favicon-32.png');
  });

  test('a brand file that is not JSON leaves the built-in brand', async () => {
    await view().context.route('**/branding/brand.json', (route) => route.fulfill({ status: 200, body: '<html>' }));
    await openWelcome();
    assert.equal(await view().page.locator('.zc-brand__tagline').innerText(), 'Видеоконференции Zorvik');
  });
});
