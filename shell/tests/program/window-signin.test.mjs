// The main ways in, in the real window: the welcome screen, guest and password sign-in to the
// lobby, a created room in the recent list, sign-out, and the single sign-on round trip through the
// identity provider's page (its CA is among the throwaway HOME's roots, as a user would add it).
import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { DEMO } from '#testkit/devServers';
import { APP_ORIGIN } from '#testkit/ports';
import { button, waitForScreen } from '#testkit/screens';
import { openHome, startWindow } from './support/window.mjs';

let w;
before(async () => { w = await startWindow({ media: true, trustDevCa: true }); });
after(async () => { await w?.close(); });
beforeEach(async () => {
  w.backend.reset();  // sessions too: every test starts signed out
  await openHome(w.page, 'welcome');
});

const user = async () => ({
  name: await w.page.locator('.zc-user__name').innerText(),
  role: await w.page.locator('.zc-user__role').innerText(),
});

test('the welcome screen offers single sign-on, password and guest', async () => {
  await button(w.page, 'Войти через Zorvik ID').waitFor();
  assert.deepEqual(await w.page.locator('.zc-card button').allInnerTexts(), ['Войти через Zorvik ID', 'Вход по паролю', 'Войти как гость']);
  assert.equal(await w.page.locator('.zc-brand__name').innerText(), 'Zorvik Call');
  assert.equal(await w.page.title(), 'Zorvik Call');
});

test('a guest reaches the lobby', async () => {
  await button(w.page, 'Войти как гость').click();
  await button(w.page, 'Продолжить как гость').click();
  await waitForScreen(w.page, 'lobby');
  assert.deepEqual(await user(), { name: 'Гость', role: 'Гостевой доступ' });
  assert.equal(await w.page.locator('#l-name').count(), 1, 'a guest types a name');
});

test('password sign-in reaches the lobby; a created room is in the recent list; sign-out returns to the welcome screen', async () => {
  await button(w.page, 'Вход по паролю').click();
  await w.page.fill('#w-email', DEMO.email);
  await w.page.fill('#w-pass', DEMO.password);
  await button(w.page, 'Войти').click();
  await waitForScreen(w.page, 'lobby');
  assert.deepEqual(await user(), { name: DEMO.name, role: 'Сотрудник' });

  await button(w.page, 'Создать').click();
  await w.page.fill('#c-room', 'Планёрка окна');
  await button(w.page, 'Создать и войти').click();
  await w.page.waitForSelector('#root > .zc-room .zc-bar');
  assert.equal(await w.page.locator('.zc-room__name').innerText(), 'Планёрка-окна');
  // The window is in the call: the media server has it as a participant.
  await w.page.waitForFunction(() => document.querySelectorAll('.zc-stage .lk-participant-tile').length === 1);
  const media = await w.media.state();
  assert.deepEqual(media.rooms.find((r) => r.name === 'Планёрка-окна')?.participants.map((p) => p.name), [DEMO.name]);

  await button(w.page, 'Выйти').click();
  await waitForScreen(w.page, 'lobby');
  const row = w.page.locator('.zc-room-item', { hasText: 'Планёрка-окна' });
  await row.waitFor();
  assert.equal(await row.locator('.zc-room-item__name').innerText(), 'Планёрка-окна');

  await button(w.page, 'Выйти').click();
  await w.page.waitForURL(`${APP_ORIGIN}/`);
  await waitForScreen(w.page, 'welcome');
  assert.equal(w.backend.requests('/api/logout').length, 1);
  assert.equal(await w.page.evaluate(() => fetch('/api/me').then((r) => r.status)), 401);
});

test('single sign-on: the provider page in the window, back at "/auth/callback", on to the lobby', async () => {
  const visited = [];
  const record = (frame) => { if (frame === w.page.mainFrame()) visited.push(frame.url()); };
  w.page.on('framenavigated', record);
  await button(w.page, 'Войти через Zorvik ID').click();
  await w.page.waitForURL(/^https:\/\/localhost:\d+\/idp\/authorize\?/);
  await w.page.fill('#idp-name', 'Пётр Сидоров');
  await w.page.fill('#idp-email', 'petr@zorvik.local');
  await button(w.page, 'Войти').click();
  await waitForScreen(w.page, 'lobby');
  w.page.off('framenavigated', record);
  assert.equal(w.page.url(), `${APP_ORIGIN}/`);
  assert.ok(visited.some((u) => u.startsWith(`${APP_ORIGIN}/auth/callback?code=`)), visited.join('\n'));
  const callback = w.backend.requests('/api/sso/callback');
  assert.equal(callback.length, 1);
  assert.deepEqual(Object.keys(JSON.parse(callback[0].body)), ['code', 'state', 'room']);
  const me = await w.page.evaluate(() => fetch('/api/sso/me').then((r) => r.json()));
  assert.deepEqual([me.user.name, me.user.email], ['Пётр Сидоров', 'petr@zorvik.local']);
});
