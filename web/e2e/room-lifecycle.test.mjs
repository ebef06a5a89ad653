// The stay in a room from entry to exit: title, wake lock and keep-alive, leaving, the end of an
// emptied room, the countdown, a failed connection, and the invitation dialog.
import assert from 'node:assert/strict';
import net from 'node:net';
import { describe, test } from 'node:test';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { button } from '@zorvik/testkit/screens';
import { waitFor } from '@zorvik/testkit/wait';
import { openPage } from './stack/browser.mjs';
import { backendRequests } from './stack/helpers.mjs';
import { useRoomStack } from './roomstack/roomStack.mjs';
import { waitForStage } from './roomstack/roomPage.mjs';

const { stack, newRoom, roomName, leaveAfterTest } = useRoomStack('life');

// The web client reads the room's count this long after another participant leaves
// (LEFT_CHECK_MS of room/lifecycle/emptiedRoom.ts), and asks to end the room from that check.
const LEFT_CHECK_MS = 800;
// Past such a check, with room for a busy machine: an end request it made would be recorded by then.
const PAST_LEFT_CHECK_MS = LEFT_CHECK_MS + 700;
const pastLeftCheck = () => new Promise((resolve) => setTimeout(resolve, PAST_LEFT_CHECK_MS));

const endRequests = () => backendRequests(stack().controls, '/api/room/end').map((r) => ({ ...r, body: JSON.parse(r.body) }));
const lobby = (person) => person.page.waitForSelector('#root > .zc-lobby', { timeout: 15_000 });

/** Records wake-lock requests and releases, audio contexts and document visibility events. */
function recordLifecycle() {
  window.__life = { wakeRequests: 0, wakeGrants: 0, wakeReleases: 0, contexts: [], visibility: 0 };
  const wakeLock = navigator.wakeLock;
  if (wakeLock) {
    const request = wakeLock.request.bind(wakeLock);
    wakeLock.request = async (type) => {
      window.__life.wakeRequests += 1;
      const lock = await request(type);
      window.__life.wakeGrants += 1;
      const release = lock.release.bind(lock);
      lock.release = () => {
        window.__life.wakeReleases += 1;
        return release();
      };
      return lock;
    };
  }
  // The contexts that play a tone (the media library makes contexts of its own).
  const createOscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const oscillator = createOscillator.call(this);
    window.__life.contexts.push({ context: this, oscillator });
    return oscillator;
  };
  document.addEventListener('visibilitychange', () => (window.__life.visibility += 1));
}
const life = (page) =>
  page.evaluate(() => ({
    ...window.__life,
    contexts: window.__life.contexts.map(({ context, oscillator }) => `${context.state} ${oscillator.type} ${oscillator.frequency.value}`),
  }));

describe('entry and leaving', () => {
  test('title, wake lock and keep-alive while in the room; leaving returns to the lobby and ends nothing', async () => {
    const { room, join } = await newRoom();
    const anna = await join('quiet', 'Анна', { setUp: recordLifecycle });
    await waitFor('the room title', () => anna.page.title(), { accept: (t) => t === `${room} — Zorvik Call` });
    assert.equal(await anna.page.locator('.zc-room__name').textContent(), room);
    assert.equal(await anna.page.locator('.zc-timer').count(), 0, 'no time limit, no countdown');
    const inRoom = await waitFor('the keep-alive tone', () => life(anna.page), { accept: (l) => l.contexts.length > 0 });
    assert.deepEqual(inRoom.contexts, ['running sine 20000']);
    assert.ok(inRoom.wakeRequests >= 1, 'the wake lock was asked for');

    // Window focus while visible: exactly one synthetic visibility change.
    const before = inRoom.visibility;
    await anna.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal((await life(anna.page)).visibility, before + 1);

    await button(anna.page, 'Выйти').click();
    await lobby(anna);
    assert.equal(new URL(anna.page.url()).pathname + new URL(anna.page.url()).search, `/?room=${room}`, 'the same address');
    assert.equal(await anna.page.title(), 'Zorvik Call');
    const left = await waitFor('the tone stopped', () => life(anna.page), { accept: (l) => l.contexts[0].startsWith('closed') });
    assert.deepEqual(left.contexts, ['closed sine 20000']);
    assert.equal(left.wakeReleases, left.wakeGrants, 'every granted wake lock was given back');
    await anna.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal((await life(anna.page)).visibility, left.visibility, 'no nudge after leaving');
    assert.deepEqual(endRequests(), [], 'leaving by the button ends nothing');
  });
});

describe('emptied room', () => {
  test('one of three leaves: nothing; the next leaves: the one left asks once, 800 ms later', async () => {
    const { room, join } = await newRoom();
    const anna = await join('bare', 'Анна');
    const boris = await join('bare', 'Борис');
    const vera = await join('bare', 'Вера');
    await waitForStage(anna.page, (s) => s.names.length === 3);

    await button(vera.page, 'Выйти').click();
    await waitForStage(anna.page, (s) => s.names.length === 2);
    // Let the check of this departure pass (it finds two) before the next one leaves.
    await pastLeftCheck();
    assert.deepEqual(endRequests(), []);
    const leftAt = Date.now(); // before the click: the click resolves only after the page has handled it
    await button(boris.page, 'Выйти').click();
    await waitForStage(anna.page, (s) => s.names.length === 1);
    const [end] = await waitFor('the end request', endRequests, { accept: (list) => list.length > 0 });
    assert.deepEqual(end.body, { room });
    assert.ok(end.time - leftAt >= 800, `asked ${end.time - leftAt} ms after the leave`);
    await pastLeftCheck();
    assert.equal(endRequests().length, 1, 'asked once');
  });
});

describe('page close', () => {
  test('closing the page while alone in the room asks the backend to end it', async () => {
    const { room, join } = await newRoom();
    const anna = await join('bare', 'Анна');
    // The media server has counted her once she is connected.
    await waitFor('Анна in the room', async () => (await stack().media.state()).rooms.find((r) => r.name === room)?.participants.length, { accept: (n) => n === 1 });
    // The browser's six connections to the origin are busy, as on a slow network: the end request
    // cannot leave before the page is gone, and only a request that outlives the page gets there.
    const BROWSER_CONNECTIONS_PER_HOST = 6;
    await stack().controls.delay({ method: 'GET', path: '/api/rooms', ms: 20_000, times: BROWSER_CONNECTIONS_PER_HOST });
    const listed = backendRequests(stack().controls, '/api/rooms').length;
    await anna.page.evaluate((n) => {
      for (let i = 0; i < n; i += 1) fetch('/api/rooms', { cache: 'no-store' }).catch(() => {});
    }, BROWSER_CONNECTIONS_PER_HOST);
    await waitFor('the connections busy', () => backendRequests(stack().controls, '/api/rooms').length, { accept: (n) => n === listed + BROWSER_CONNECTIONS_PER_HOST });
    await anna.page.close({ runBeforeUnload: true });
    const [end] = await waitFor('the end request', endRequests, { accept: (list) => list.length > 0 });
    assert.deepEqual([end.method, end.body], ['POST', { room }]);
  });
});

describe('countdown', () => {
  test('a guest room shows its countdown, warns, and leaves when it runs out', async () => {
    const { join } = await newRoom({ guestRoom: true, expiresAt: Date.now() + 6_000 });
    const anna = await join('bare', 'Анна');
    const timer = anna.page.locator('.zc-room__top > .zc-timer');
    assert.equal(await timer.getAttribute('title'), 'Гостевая конференция ограничена 30 минутами');
    assert.match(await timer.textContent(), /^⏱ 00:0[0-6]$/);
    assert.equal(await timer.evaluate((t) => t.classList.contains('zc-timer--warn')), true);
    await lobby(anna);
  });

  test('a time limit of another room says so; 301 s left does not warn', async () => {
    const { join } = await newRoom({ expiresAt: Date.now() + 306_000 });
    const anna = await join('bare', 'Анна');
    const timer = anna.page.locator('.zc-timer');
    assert.equal(await timer.getAttribute('title'), 'Ограничение по времени');
    await waitFor('05:01 left', () => timer.textContent(), { accept: (t) => t === '⏱ 05:01' });
    assert.equal(await timer.evaluate((t) => t.classList.contains('zc-timer--warn')), false);
    await waitFor('05:00 left', () => timer.textContent(), { accept: (t) => t === '⏱ 05:00' });
    assert.equal(await timer.evaluate((t) => t.classList.contains('zc-timer--warn')), true);
  });
});

describe('failed connection', () => {
  async function closedPort() {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
  }

  for (const [title, access] of [
    ['no media server at the address', async () => ({ token: 'x', serverUrl: `ws://127.0.0.1:${await closedPort()}` })],
    ['a token the media server refuses', async () => ({ token: 'not-a-token', serverUrl: stack().media.url })],
  ]) {
    test(`${title}: back to the lobby without a message, the room not ended`, async () => {
      const room = roomName('fail');
      const answer = { ...(await access()), room, roomExpiresAt: null, guestRoom: false, guestTtlMinutes: null, serverNow: Date.now() };
      await stack().controls.fail({ path: '/api/token', status: 200, body: answer, times: 1 });
      const view = await openPage(stack().browsers.bare);
      leaveAfterTest({ leave: () => view.context.close() });
      await view.page.goto(`${APP_ORIGIN}/?room=${room}`);
      await view.page.waitForSelector('#root > .zc-lobby');
      await view.page.fill('#l-name', 'Анна');
      await button(view.page, 'Войти в комнату').click();
      await view.page.waitForSelector('#root > .zc-room');
      await view.page.waitForSelector('#root > .zc-lobby', { timeout: 20_000 });
      assert.equal(await view.page.locator('.zc-error').count(), 0);
      await pastLeftCheck();
      assert.deepEqual(endRequests(), []);
    });
  }
});

describe('invitation dialog', () => {
  const dialogState = (page) =>
    page.evaluate(() => {
      const modal = document.querySelector('.zc-modal-backdrop > .zc-modal');
      if (!modal) return null;
      const text = (sel) => modal.querySelector(sel)?.textContent ?? null;
      return {
        title: text('h3.zc-modal__title'),
        sub: text('p.zc-modal__sub'),
        spinner: !!modal.querySelector('.zc-center > .zc-spinner'),
        error: text('.zc-error'),
        code: text('.zc-invite > .zc-invite__code'),
        label: text('.zc-invite__label'),
        link: text('.zc-invite__link'),
        copy: text('.zc-invite > button.zc-btn'),
        close: text('button.zc-btn.zc-btn--link'),
      };
    });
  const invites = () => backendRequests(stack().controls, '/api/room/invite').map((r) => JSON.parse(r.body));

  test('one request per success; link, four-line clipboard text and "copied" for 2 s', async () => {
    const { room, join } = await newRoom({}, 'Планёрка');
    const anna = await join('bare', 'Анна');
    await anna.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: APP_ORIGIN });
    await button(anna.page, 'Пригласить').click();
    const shown = await waitFor('the code', () => dialogState(anna.page), { accept: (d) => d?.code });
    const code = shown.code;
    assert.match(code, /^\d{4}$/);
    assert.deepEqual(shown, {
      title: 'Пригласить участников',
      sub: 'Отправьте гостю код или ссылку',
      spinner: false,
      error: null,
      code,
      label: 'Код приглашения',
      link: `${APP_ORIGIN}/room/${room}?code=${code}`,
      copy: 'Скопировать приглашение',
      close: 'Закрыть',
    });
    assert.deepEqual(invites(), [{ room }]);

    await button(anna.page, 'Скопировать приглашение').click();
    await anna.page.getByRole('button', { name: '✓ Скопировано' }).waitFor();
    const copiedAt = Date.now();
    assert.equal(
      await anna.page.evaluate(() => navigator.clipboard.readText()),
      `Zorvik Call\nКомната: ${room}\nСсылка: ${APP_ORIGIN}/room/${room}?code=${code}\nКод: ${code}`,
    );
    await button(anna.page, 'Скопировать приглашение').waitFor({ timeout: 5_000 });
    assert.ok(Date.now() - copiedAt >= 1800, 'the copied mark stays about 2 s');

    await anna.page.locator('.zc-modal').click({ position: { x: 8, y: 8 } });
    assert.notEqual(await dialogState(anna.page), null, 'a click inside keeps it open');
    await anna.page.locator('.zc-modal-backdrop').click({ position: { x: 4, y: 4 } });
    assert.equal(await dialogState(anna.page), null, 'the backdrop closes it');
    await button(anna.page, 'Пригласить').click();
    assert.equal((await dialogState(anna.page)).code, code, 'the code is kept');
    await button(anna.page, 'Закрыть').click();
    assert.equal(await dialogState(anna.page), null);
    assert.equal(invites().length, 1, 'no second request');
  });

  test('a failure shows its text and the next opening asks again', async () => {
    const { room, join } = await newRoom();
    const anna = await join('bare', 'Анна');
    await stack().controls.fail({ path: '/api/room/invite', status: 503, body: 'down', times: 1 });
    await button(anna.page, 'Пригласить').click();
    const failed = await waitFor('the failure', () => dialogState(anna.page), { accept: (d) => d?.error });
    assert.deepEqual([failed.error, failed.code, failed.copy, failed.spinner], ['Ошибка 503', null, null, false]);
    await button(anna.page, 'Закрыть').click();
    await button(anna.page, 'Пригласить').click();
    const shown = await waitFor('the code', () => dialogState(anna.page), { accept: (d) => d?.code });
    assert.equal(shown.error, null);
    assert.deepEqual(invites(), [{ room }, { room }]);
  });
});
