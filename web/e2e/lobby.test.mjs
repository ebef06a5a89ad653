// The lobby: joining and creating rooms, the recent rooms, failures, the camera preview, sign-out.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { DEMO } from '@zorvik/testkit/devServers';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { waitForScreen } from '@zorvik/testkit/screens';
import { launchBrowser, openPage } from './stack/browser.mjs';
import { answered, backendRequests, painted, signInContext } from './stack/helpers.mjs';
import { useStackPage } from './stack/stack.mjs';

const { stack, view } = useStackPage();

const button = (name) => view().page.getByRole('button', { name, exact: true });
const tokenBodies = () => backendRequests(stack().controls, '/api/token').map((r) => JSON.parse(r.body));
const stored = () => view().page.evaluate(() => localStorage.getItem('zc_display_name'));
const openLobby = async (path = '/?room=') => {
  await view().page.goto(APP_ORIGIN + path);
  await waitForScreen(view().page, 'lobby');
};
const openGuestLobby = async () => {
  await view().page.goto(`${APP_ORIGIN}/`);
  await button('Войти как гость').click();
  await button('Продолжить как гость').click();
  await waitForScreen(view().page, 'lobby');
};

describe('guest', () => {
  test('joins under the typed name, which is stored; the code keeps at most four digits', async () => {
    await stack().controls.room({ room: 'abc', inviteCode: '1234' });
    await openLobby('/room/abc');
    assert.equal(await button('Войти в комнату').isDisabled(), true, 'a guest needs a name');
    await view().page.fill('#l-name', '   ');
    assert.equal(await button('Войти в комнату').isDisabled(), true);
    await view().page.fill('#l-name', 'иван');
    assert.equal(await view().page.locator('.zc-user__name').innerText(), 'иван');
    assert.equal(await view().page.locator('.zc-user__avatar').innerText(), 'И');
    await view().page.fill('#l-name', ' Иван ');
    await view().page.locator('#l-code').pressSequentially('12a3b4');
    assert.equal(await view().page.inputValue('#l-code'), '1234');
    await view().page.fill('#l-code', '123456');
    assert.equal(await view().page.inputValue('#l-code'), '1234');
    await button('Войти в комнату').click();
    await waitForScreen(view().page, 'room');
    assert.deepEqual(tokenBodies(), [{ room: 'abc', displayName: 'Иван', inviteCode: '1234' }]);
    assert.equal(await stored(), 'Иван');
  });

  test('creating with no name joins as "Гость", stored and filled in next time', async () => {
    await openGuestLobby();
    await button('Создать').click();
    assert.equal(
      await view().page.locator('.zc-lobby p').innerText(),
      'Введите название конференции. После входа вы сможете пригласить участников — в конференции будет кнопка «Пригласить» с кодом и ссылкой.',
    );
    assert.equal(await view().page.locator('.zc-hint').innerText(), 'Можно на русском: буквы, цифры, дефис. Пробелы заменятся на дефис.');
    await view().page.fill('#c-room', 'Daily  stand-up #5!');
    await button('Создать и войти').click();
    await waitForScreen(view().page, 'room');
    assert.equal(await view().page.locator('.zc-room__name').innerText(), 'Daily-stand-up-5');
    assert.deepEqual(tokenBodies(), [{ room: 'Daily-stand-up-5', displayName: 'Гость' }]);
    assert.equal(await stored(), 'Гость');
    await button('Выйти').click();
    await waitForScreen(view().page, 'lobby');
    assert.equal(await view().page.inputValue('#l-name'), 'Гость');
    assert.equal(await view().page.inputValue('#l-room'), '');
    assert.equal(await view().page.inputValue('#l-code'), '');
  });

  for (const title of ['Планёрка отдела', '!!!']) {
    test(`creating from "${title}"`, async () => {
      await openGuestLobby();
      await button('Создать').click();
      await view().page.fill('#c-name', 'Оля');
      await view().page.fill('#c-room', title);
      await button('Создать и войти').click();
      await waitForScreen(view().page, 'room');
      const [body] = tokenBodies();
      if (title === '!!!') assert.match(body.room, /^meet-[0-9a-z]{1,6}$/);
      else assert.equal(body.room, 'Планёрка-отдела');
      assert.equal(body.displayName, 'Оля');
    });
  }

  const failures = [
    { title: 'a room that asks for a code', rule: null, text: 'Для входа в эту комнату нужен код приглашения' },
    { title: 'a 502 with a plain-text body', rule: { path: '/api/token', status: 502, body: 'Bad Gateway' }, text: 'Ошибка 502' },
    { title: 'an answer without a media server', rule: { path: '/api/token', status: 200, body: { token: 't', serverUrl: '' } }, text: 'Сервер вернул неполный ответ' },
    { title: 'a dropped backend connection', rule: { path: '/api/token', drop: true }, text: 'Ошибка 502' },
    { title: 'an error text with markup, shown as text', rule: { path: '/api/token', status: 403, body: { error: '<b>Нет</b> доступа' } }, text: '<b>Нет</b> доступа' },
  ];
  for (const c of failures) {
    test(`a failed join shows its text: ${c.title}`, async () => {
      await stack().controls.room({ room: 'locked', inviteCode: '4321' });
      if (c.rule) await stack().controls.fail(c.rule);
      await openLobby('/?room=locked');
      await view().page.fill('#l-name', 'Иван');
      await button('Войти в комнату').click();
      const error = view().page.locator('.zc-error');
      await error.waitFor();
      assert.equal(await error.innerText(), c.text);
      assert.equal(await error.locator('b').count(), 0);
      assert.equal(await view().page.inputValue('#l-name'), 'Иван');
      assert.equal(await view().page.inputValue('#l-room'), 'locked');
      assert.equal(await button('Войти в комнату').isEnabled(), true);
      // The next join clears the text; the create tab shows the same error.
      await button('Создать').click();
      assert.equal(await view().page.locator('.zc-error').innerText(), c.text);
    });
  }

  test('the buttons are busy while a join waits', async () => {
    await stack().controls.delay({ path: '/api/token', ms: 800, times: 1 });
    await openGuestLobby();
    await button('Создать').click();
    await view().page.fill('#c-room', 'busy');
    await button('Создать и войти').click();
    assert.equal(await button('Создание…').isDisabled(), true);
    await waitForScreen(view().page, 'room');
  });
});

describe('employee', () => {
  beforeEach(async () => {
    await signInContext(view().context, DEMO.email, DEMO.password);
  });

  test('no name fields; a room is enough; the employee name is sent and nothing is stored', async () => {
    await openLobby('/');
    assert.equal(await view().page.locator('#l-name').count(), 0);
    assert.equal(await button('Войти в комнату').isDisabled(), true);
    await view().page.fill('#l-room', '  team  ');
    await button('Создать').click();
    assert.equal(await view().page.locator('#c-name').count(), 0);
    await button('Войти').click();
    assert.equal(await view().page.inputValue('#l-room'), '  team  ', 'the field is not filtered');
    await button('Войти в комнату').click();
    await waitForScreen(view().page, 'room');
    assert.deepEqual(tokenBodies(), [{ room: 'team', displayName: DEMO.name }]);
    assert.equal(await stored(), null);
  });

  test('recent rooms: first eight, state, time and mark; a row joins without the code', async () => {
    for (let i = 1; i <= 8; i += 1) await stack().controls.room({ room: `r${i}` });
    await stack().controls.room({ room: 'again' });
    await stack().controls.roomEnded('again');
    await stack().controls.room({ room: 'again' });
    await openLobby('/');
    await view().page.locator('.zc-room-item').first().waitFor();
    const rooms = await view().page.evaluate(() => fetch('/api/rooms').then((r) => r.json()));
    assert.equal(rooms.rooms.length, 10);
    const rows = view().page.locator('.zc-room-item');
    assert.equal(await rows.count(), 8);
    assert.equal(await view().page.locator('.zc-section-title').textContent(), 'Конференции');
    for (let i = 0; i < 8; i += 1) {
      const entry = rooms.rooms[i];
      const active = !entry.ended_at && rooms.active.includes(entry.name);
      const row = rows.nth(i);
      assert.equal(await row.locator('.zc-room-item__name').innerText(), entry.name);
      assert.equal(await row.getAttribute('title'), active ? 'Войти в активную конференцию' : 'Создать заново с этим именем');
      const when = new Date(entry.last_active_at || entry.created_at).toLocaleString('ru-RU');
      assert.equal(await row.locator('.zc-room-item__meta').innerText(), `${active ? '● активна' : 'завершена'} · ${when}`);
      assert.match(when, /^\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d$/);
      assert.equal(await row.locator('> span').innerText(), active ? '→' : '↻');
    }
    const ended = rooms.rooms.slice(0, 8).findIndex((e) => e.ended_at);
    // The ended "again" is listed beside the active one of the same name, and still shows as ended.
    assert.ok(ended >= 0 && rooms.active.includes(rooms.rooms[ended].name));
    assert.equal((await rows.nth(ended).locator('.zc-room-item__meta').innerText()).split(' · ')[0], 'завершена');

    await view().page.fill('#l-code', '99');
    await rows.nth(0).click();
    await waitForScreen(view().page, 'room');
    assert.deepEqual(tokenBodies(), [{ room: rooms.rooms[0].name, displayName: DEMO.name }]);
  });

  test('no rooms: neither the section title nor the list', async () => {
    await openLobby('/');
    await answered(view().page, /\/api\/rooms$/);
    await painted(view().page);
    assert.equal(await view().page.locator('.zc-section-title, .zc-room-list').count(), 0);
  });

  for (const failing of [false, true]) {
    test(`sign-out loads "/" afresh${failing ? ' even when POST /api/logout fails' : ''}`, async () => {
      if (failing) await stack().controls.fail({ path: '/api/logout', status: 500 });
      await openLobby('/?room=abc');
      await button('Выйти').click();
      await view().page.waitForURL(`${APP_ORIGIN}/`);
      await waitForScreen(view().page, failing ? 'lobby' : 'welcome');
      assert.equal(backendRequests(stack().controls, '/api/logout').length, 1);
      assert.equal(view().requests.starts().filter((l) => l === 'GET /branding/brand.json').length, 2, 'the page loaded again');
    });
  }
});

describe('camera preview', () => {
  test('plays the camera and stops it when the room replaces the lobby', async () => {
    await openGuestLobby();
    await view().page.waitForFunction(() => {
      const video = document.querySelector('.zc-preview video');
      return video instanceof HTMLVideoElement && video.videoWidth > 0 && !video.paused;
    });
    const transform = await view().page.$eval('.zc-preview video', (v) => getComputedStyle(v).transform);
    assert.equal(transform, 'matrix(-1, 0, 0, 1, 0, 0)');
    await view().page.evaluate(() => {
      window.previewStream = document.querySelector('.zc-preview video').srcObject;
    });
    // Back from the create tab, the new video element gets the same stream.
    await button('Создать').click();
    await button('Войти').click();
    assert.equal(await view().page.evaluate(() => document.querySelector('.zc-preview video').srcObject === window.previewStream), true);
    await view().page.fill('#l-name', 'Иван');
    await view().page.fill('#l-room', 'cam');
    await button('Войти в комнату').click();
    await waitForScreen(view().page, 'room');
    assert.deepEqual(await view().page.evaluate(() => window.previewStream.getTracks().map((t) => [t.kind, t.readyState])), [['video', 'ended']]);
  });

  test('a refused camera shows the unavailable text and joining still works', async () => {
    const browser = await launchBrowser({ withCamera: false });
    try {
      const refused = await openPage(browser);
      await refused.page.goto(`${APP_ORIGIN}/?room=nocam`);
      await waitForScreen(refused.page, 'lobby');
      await refused.page.locator('.zc-preview', { hasText: 'Камера недоступна — можно войти без неё' }).waitFor();
      await refused.page.fill('#l-name', 'Иван');
      await refused.page.getByRole('button', { name: 'Войти в комнату' }).click();
      await waitForScreen(refused.page, 'room');
    } finally {
      await browser.close();
    }
  });
});
