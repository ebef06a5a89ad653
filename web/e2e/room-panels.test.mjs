// Chat, the participant list, the control bar's toggles as the other side sees them, and the
// devices dialog with the codec choice.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { button } from '@zorvik/testkit/screens';
import { waitFor } from '@zorvik/testkit/wait';
import { useRoomStack } from './roomstack/roomStack.mjs';
import { playingVideos, publishedCamera, waitForStage } from './roomstack/roomPage.mjs';
import { joinWithSdk } from './roomstack/sdkParticipant.mjs';

const { stack, newRoom, leaveAfterTest } = useRoomStack('panels');

const messages = (page) =>
  page.locator('.zc-chat__list > .zc-msg').evaluateAll((list) =>
    list.map((m) => ({
      mine: m.classList.contains('zc-msg--mine'),
      from: m.querySelector('.zc-msg__from')?.textContent ?? null,
      text: m.querySelector('.zc-msg__text')?.textContent,
      html: m.querySelector('.zc-msg__text')?.innerHTML,
      time: m.querySelector('.zc-msg__time')?.textContent,
    })));

const participants = (page) =>
  page.locator('.zc-side').evaluate((side) => ({
    title: side.querySelector('.zc-side__title')?.textContent,
    items: [...side.querySelectorAll('.zc-side__item')].map((item) => ({
      name: item.querySelector('.zc-side__name')?.textContent,
      speaking: item.querySelector('.zc-dot')?.hasAttribute('data-speaking'),
      muted: item.querySelector('.zc-side__muted')?.textContent ?? null,
    })),
  }));

const HHMM = /^\d{2}:\d{2}$/;

describe('chat', () => {
  test('messages go both ways with sender, time and "mine"; markup stays text', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('bare', 'Борис');
    for (const p of [anna, boris]) {
      await button(p.page, 'Чат').click();
      await p.page.locator('.zc-chat .zc-chat__empty', { hasText: 'Сообщений пока нет' }).waitFor();
      assert.ok(await p.page.locator('.zc-bar__btn--active[title="Чат"]').count(), 'the chat button is active');
    }
    const send = anna.page.getByTitle('Отправить', { exact: true });
    assert.equal(await send.isDisabled(), true);
    await anna.page.fill('.zc-chat__input', '    ');
    assert.equal(await send.isDisabled(), true, 'only spaces: nothing to send');
    await anna.page.press('.zc-chat__input', 'Enter');
    await anna.page.fill('.zc-chat__input', '  Привет, <b>Борис</b>!  ');
    await anna.page.press('.zc-chat__input', 'Enter');
    assert.equal(await anna.page.inputValue('.zc-chat__input'), '');

    const mine = await waitFor('Анна\'s own message', () => messages(anna.page), { accept: (list) => list.length === 1 });
    assert.deepEqual({ ...mine[0], time: undefined }, { mine: true, from: null, text: 'Привет, <b>Борис</b>!', html: 'Привет, &lt;b&gt;Борис&lt;/b&gt;!', time: undefined });
    assert.match(mine[0].time, HHMM);
    const got = await waitFor('the message at Борис', () => messages(boris.page), { accept: (list) => list.length === 1 });
    assert.deepEqual([got[0].mine, got[0].from, got[0].text], [false, 'Анна', 'Привет, <b>Борис</b>!']);
    assert.match(got[0].time, HHMM);

    await boris.page.fill('.zc-chat__input', 'И тебе');
    await boris.page.getByTitle('Отправить', { exact: true }).click();
    const both = await waitFor('the answer at Анна', () => messages(anna.page), { accept: (list) => list.length === 2 });
    assert.deepEqual([both[1].mine, both[1].from, both[1].text], [false, 'Борис', 'И тебе']);
    assert.equal(await anna.page.locator('.zc-chat__input').getAttribute('maxlength'), '1000');

    // Closing drops the list: reopened, it is empty until a new message comes.
    await anna.page.getByTitle('Закрыть', { exact: true }).click();
    assert.equal(await anna.page.locator('.zc-chat').count(), 0);
    await button(anna.page, 'Чат').click();
    await anna.page.locator('.zc-chat__empty').waitFor();
    assert.equal(await anna.page.locator('.zc-msg').count(), 0);
  });

  test('packets of the legacy chat that hold no text neither break the room nor end the chat', async () => {
    const { room, join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('bare', 'Борис');
    await button(anna.page, 'Чат').click();
    await anna.page.locator('.zc-chat__empty').waitFor();
    // Any participant, a guest included, can send such packets.
    const mallory = await joinWithSdk(stack().browsers.bare, room, 'Мэллори');
    leaveAfterTest(mallory);
    await waitForStage(anna.page, (s) => s.names.includes('Мэллори'));

    const packet = (message) => JSON.stringify({ id: `m-${Math.random()}`, timestamp: Date.now(), message });
    for (const sent of ['не JSON {', packet({ text: 'объект' }), packet(42), packet(null), packet(['a', { b: 1 }]), 'null', '[1,2]']) {
      await mallory.sendLegacyChat(sent);
    }
    await mallory.sendLegacyChat(packet('Всё ещё здесь'));
    const got = await waitFor('the text after the others', () => messages(anna.page), { accept: (list) => list.length > 0 });
    assert.deepEqual(got.map((m) => [m.from, m.text]), [['Мэллори', 'Всё ещё здесь']]);

    // The page, the call and the chat go on.
    await boris.page.getByRole('button', { name: 'Чат', exact: true }).click();
    await boris.page.fill('.zc-chat__input', 'И я здесь');
    await boris.page.press('.zc-chat__input', 'Enter');
    const after = await waitFor('Борис\'s text at Анна', () => messages(anna.page), { accept: (list) => list.length === 2 });
    assert.deepEqual(after.map((m) => [m.from, m.text]), [['Мэллори', 'Всё ещё здесь'], ['Борис', 'И я здесь']]);
    assert.equal(await anna.page.locator('#root > .zc-room .zc-bar').count(), 1, 'still in the room');
    await waitForStage(anna.page, (s) => s.names.length === 3);
    const inRoom = (await stack().media.state()).rooms.find((r) => r.name === room)?.participants.map((p) => p.name);
    assert.deepEqual(inRoom?.sort(), ['Анна', 'Борис', 'Мэллори']);
  });

  test('chat and participants replace each other', async () => {
    const { join } = await newRoom();
    const anna = await join('bare', 'Анна');
    await button(anna.page, 'Участники').click();
    await anna.page.locator('.zc-side').waitFor();
    assert.ok(await anna.page.locator('.zc-topbtn.zc-topbtn--on', { hasText: 'Участники' }).count());
    await button(anna.page, 'Чат').click();
    await anna.page.locator('.zc-chat').waitFor();
    assert.equal(await anna.page.locator('.zc-side').count(), 0);
    assert.equal(await anna.page.locator('.zc-topbtn--on').count(), 0);
    await button(anna.page, 'Участники').click();
    await anna.page.locator('.zc-side').waitFor();
    assert.equal(await anna.page.locator('.zc-chat').count(), 0);
    await button(anna.page, 'Участники').click();
    assert.equal(await anna.page.locator('.zc-side').count(), 0);
  });
});

describe('participants', () => {
  test('the list counts everyone, marks the speaker and who has no microphone', async () => {
    const { join } = await newRoom();
    const tikhon = await join('quiet', 'Тихон');
    await button(tikhon.page, 'Участники').click();
    assert.equal((await participants(tikhon.page)).title, 'Участники · 1');
    await join('loud', 'Громов');
    await join('bare', 'Борис');
    const list = await waitFor('three listed, Громов speaking', () => participants(tikhon.page), { accept: (p) => p.items.length === 3 && p.items[1].speaking, timeoutMs: 20_000 });
    assert.equal(list.title, 'Участники · 3');
    assert.deepEqual(list.items, [
      { name: 'Тихон', speaking: false, muted: null },
      { name: 'Громов', speaking: true, muted: null },
      { name: 'Борис', speaking: false, muted: '🔇' },
    ]);
  });
});

describe('control bar', () => {
  test('microphone, camera and screen toggles are seen by the other side', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('quiet', 'Борис');
    await button(anna.page, 'Участники').click();
    await waitFor('Борис listed with a microphone', () => participants(anna.page), { accept: (p) => p.items.length === 2 && p.items[1].muted === null });
    await waitFor('Борис\'s video', () => playingVideos(anna.page), { accept: (v) => v['Борис'] > 0 });

    const mic = boris.page.locator('.zc-bar__btn').nth(0);
    assert.deepEqual(await barButton(mic), { title: 'Выключить микрофон', label: 'Микрофон', off: false });
    await mic.click();
    await waitFor('the microphone off', () => barButton(mic), { accept: (b) => b.off });
    assert.deepEqual(await barButton(mic), { title: 'Включить микрофон', label: 'Вкл. микрофон', off: true });
    await waitFor('Борис muted at Анна', () => participants(anna.page), { accept: (p) => p.items[1].muted === '🔇' });

    const cam = boris.page.locator('.zc-bar__btn').nth(1);
    await cam.click();
    await waitFor('the camera off', () => barButton(cam), { accept: (b) => b.off });
    assert.deepEqual(await barButton(cam), { title: 'Включить камеру', label: 'Вкл. камеру', off: true });
    await waitFor('Борис\'s camera off at Анна', () => anna.page.locator('.zc-stage .lk-participant-tile', { hasText: 'Борис' }).getAttribute('data-lk-video-muted'), { accept: (muted) => muted === 'true' });
    await cam.click();
    await waitFor('the camera on again', () => barButton(cam), { accept: (b) => !b.off });
    assert.deepEqual(await barButton(cam), { title: 'Выключить камеру', label: 'Камера', off: false });
    await waitFor('Борис\'s video again', () => playingVideos(anna.page), { accept: (v) => v['Борис'] > 0 });

    const screen = boris.page.locator('.zc-bar__btn').nth(2);
    assert.deepEqual(await barButton(screen, 'zc-bar__btn--active'), { title: 'Показ экрана', label: 'Показать экран', off: false });
    await screen.click();
    await waitFor('sharing', () => barButton(screen, 'zc-bar__btn--active'), { accept: (b) => b.off });
    assert.equal((await barButton(screen)).label, 'Идёт показ');
    await waitForStage(anna.page, (s) => s.kind === 'screen');
    await screen.click();
    await waitForStage(anna.page, (s) => s.kind !== 'screen');
    assert.equal((await barButton(screen)).label, 'Показать экран');

    await mic.click();
    await waitFor('Борис unmuted at Анна', () => participants(anna.page), { accept: (p) => p.items[1].muted === null });
  });
});

/** A bar button's title, label and whether it carries the modifier (default: the "off" one). */
function barButton(locator, modifier = 'zc-bar__btn--off') {
  return locator.evaluate((b, mod) => ({ title: b.title, label: b.querySelector('span')?.textContent, off: b.classList.contains(mod) }), modifier);
}

describe('devices dialog', () => {
  test('lists the devices, closes on the backdrop only, and the codec applies at the next entry', async () => {
    const { room, join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const first = await waitFor('VP8 going out', () => publishedCamera(anna.page), { accept: (c) => c?.sent === 'video/VP8' });
    assert.equal(first.encodings, 'q,h,f', 'three simulcast layers');
    const sid = async () => (await stack().media.state()).rooms.find((r) => r.name === room)?.participants.map((p) => p.sid);
    const firstSid = await sid();

    await button(anna.page, 'Устройства').click();
    const dialog = anna.page.locator('.zc-modal');
    assert.equal(await dialog.locator('.zc-modal__title').textContent(), 'Устройства');
    assert.equal(await dialog.locator('.zc-modal__sub').textContent(), 'Выберите камеру и микрофон');
    assert.deepEqual(await dialog.locator('.zc-label').allTextContents(), ['Камера', 'Микрофон', 'Кодек видео (применится при следующем входе)']);
    await waitFor('the active camera', () => dialog.locator('.zc-field').nth(0).locator('li[data-lk-active="true"] button').count(), { accept: (n) => n === 1 });
    await waitFor('the active microphone', () => dialog.locator('.zc-field').nth(1).locator('li[data-lk-active="true"] button').count(), { accept: (n) => n === 1 });
    const codec = dialog.locator('select#zc-codec.zc-input');
    assert.equal(await codec.inputValue(), 'vp8');
    assert.deepEqual(await codec.locator('option').evaluateAll((o) => o.map((x) => `${x.value}=${x.textContent}`)), [
      'vp8=VP8 (совместимый, низкий CPU)',
      'h264=H.264 (аппаратное ускорение)',
      'vp9=VP9 (SVC, эффективный, выше CPU)',
      'av1=AV1 (SVC, лучший, высокий CPU)',
    ]);

    await dialog.click({ position: { x: 10, y: 10 } });
    assert.equal(await dialog.count(), 1, 'a click inside keeps it open');
    await codec.selectOption('vp9');
    assert.equal(await anna.page.evaluate(() => localStorage.getItem('zc_video_codec')), 'vp9');
    await anna.page.locator('.zc-modal-backdrop').click({ position: { x: 5, y: 5 } });
    assert.equal(await dialog.count(), 0, 'the backdrop closes it');

    await button(anna.page, 'Устройства').click();
    assert.equal(await codec.inputValue(), 'vp9', 'reopened, it shows the stored codec');
    await button(anna.page, 'Готово').click();
    assert.equal(await dialog.count(), 0);

    // The running call keeps its options: no reconnection, the same VP8 layers.
    assert.deepEqual(await publishedCamera(anna.page), first);
    assert.deepEqual(await sid(), firstSid);

    await button(anna.page, 'Выйти').click();
    await anna.page.waitForSelector('#root > .zc-lobby');
    await anna.page.getByRole('button', { name: 'Войти в комнату', exact: true }).click();
    await anna.page.waitForSelector('#root > .zc-room .zc-bar');
    // The next entry publishes VP9 as one scalable stream instead of three layers (which codec
    // finally goes out is the media server's answer; the browser then fits the layer mode to it).
    const next = await waitFor('the camera published again', () => publishedCamera(anna.page), { accept: (c) => c !== null });
    assert.match(next.encodings, /^:L\dT\d(_KEY)?$/);
  });
});
