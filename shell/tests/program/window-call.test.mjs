// A two-participant call with the real window in it: the window invites, Debian's Chromium joins
// through the invitation link the window copied to the system clipboard, each plays the other's
// camera from the development media server, and the window shares its screen with the other.
// The window's camera, microphone and screen come through the program's own permission answers,
// and its clipboard through the page's own setting, both for the loopback origin only. The window
// is on a virtual X display: screen capture and the system clipboard need one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchOptions, participantFlags } from '#testkit/browser';
import { keepPeerConnections } from '#testkit/peerConnections';
import { APP_ORIGIN } from '#testkit/ports';
import { button } from '#testkit/screens';
import { waitFor } from '#testkit/wait';
import { clipboardText, threadsOf, visibleWindows, windowPixels } from './support/harness.mjs';
import { chromium, startWindow } from './support/window.mjs';

let w;
let browser;
before(async () => {
  w = await startWindow({ media: true, trustDevCa: true, display: true });
  browser = await chromium.launch(launchOptions({ extra: participantFlags() }));
});
after(async () => {
  await browser?.close();
  await w?.close();
});

const inRoom = (page) => page.waitForSelector('#root > .zc-room .zc-bar');

async function join(page, room, name) {
  await page.addInitScript(keepPeerConnections);
  await page.goto(`${APP_ORIGIN}/?room=${encodeURIComponent(room)}`);
  await page.waitForSelector('#root > .zc-lobby');
  await page.fill('#l-name', name);
  await button(page, 'Войти в комнату').click();
  await inRoom(page);
}

// The tile of `name` showing `source` on the stage: whether its video plays, and the frames the
// page decoded of that very track.
const remoteVideo = (page, name, source = 'camera') => page.evaluate(async ([who, what]) => {
  const tile = [...document.querySelectorAll(`.zc-stage .lk-participant-tile[data-lk-source="${what}"]`)]
    .find((t) => t.querySelector('.lk-participant-name')?.textContent === who);
  const video = tile?.querySelector('video');
  const track = video?.srcObject?.getVideoTracks()[0];
  let framesDecoded = 0;
  // By the track's receiver: Chromium 102's statistics do not name the track.
  for (const pc of window.__pcs) {
    if (pc.connectionState === 'closed' || !track) continue;
    for (const receiver of pc.getReceivers().filter((r) => r.track.id === track.id)) {
      for (const r of (await receiver.getStats()).values()) if (r.type === 'inbound-rtp') framesDecoded += r.framesDecoded ?? 0;
    }
  }
  return {
    playing: Boolean(video && video.readyState >= 2 && video.videoWidth > 0 && !video.paused),
    framesDecoded,
  };
}, [name, source]);

// Waits until `peer`'s `source` plays on `page` and goes on decoding frames.
async function receives(page, peer, source = 'camera') {
  const first = await waitFor(`${peer}'s ${source} playing`, async () => {
    const v = await remoteVideo(page, peer, source);
    return v.playing && v.framesDecoded > 0 && v;
  }, { timeoutMs: 30_000, intervalMs: 200 });
  await waitFor(`${peer}'s ${source} frames still decoded`,
    async () => (await remoteVideo(page, peer, source)).framesDecoded > first.framesDecoded + 10,
    { timeoutMs: 15_000, intervalMs: 200 });
}

const screenTiles = (page) => page.locator('.zc-stage .lk-participant-tile[data-lk-source="screen_share"]').count();

test('the window invites Chromium by the copied link, each plays the other\'s camera, and the window shares its screen', { timeout: 120_000 }, async () => {
  const room = 'window-call';
  await w.control('room', { room, inviteCode: null });
  await join(w.page, room, 'Окно');

  // The invitation goes to the system clipboard, four lines, as a user would paste it.
  await button(w.page, 'Пригласить').click();
  const code = await w.page.locator('.zc-invite__code').textContent();
  assert.match(code, /^\d{4}$/);
  await button(w.page, 'Скопировать приглашение').click();
  await button(w.page, '✓ Скопировано').waitFor();
  const link = `${APP_ORIGIN}/room/${room}?code=${code}`;
  const copied = clipboardText(w.display);
  assert.equal(copied, `Zorvik Call\nКомната: ${room}\nСсылка: ${link}\nКод: ${code}`);
  await button(w.page, 'Закрыть').click();

  // The other participant opens the link from the clipboard and is in at once, under the
  // backend's name for a guest who gave none.
  const other = await (await browser.newContext({ locale: 'ru-RU', viewport: { width: 1280, height: 800 } })).newPage();
  await other.addInitScript(keepPeerConnections);
  await other.goto(copied.split('\n')[2].slice('Ссылка: '.length));
  await inRoom(other);

  for (const [page, peer] of [[w.page, 'Гость'], [other, 'Окно']]) {
    await receives(page, peer);
    const names = await page.locator('.zc-stage .lk-participant-name').allInnerTexts();
    assert.deepEqual(names.sort(), ['Гость', 'Окно']);
  }
  const media = await w.media.state();
  assert.deepEqual(media.rooms.find((r) => r.name === room)?.participants.map((p) => p.name).sort(), ['Гость', 'Окно']);

  // The window shares the whole screen (Qt offers no picker); the other participant plays it,
  // under the tile label the media library gives a share.
  await button(w.page, 'Показать экран').click();
  await button(w.page, 'Идёт показ').waitFor();
  await receives(other, "Окно's screen", 'screen_share');
  assert.equal(await screenTiles(w.page), 1, 'the window shows its own share');

  // Stopping removes the share on both sides, and the button reads as before.
  await button(w.page, 'Идёт показ').click();
  await button(w.page, 'Показать экран').waitFor();
  await waitFor('the share gone from the other participant', async () => (await screenTiles(other)) === 0, { timeoutMs: 15_000 });
  assert.equal(await screenTiles(w.page), 0);
  await receives(other, 'Окно');

  await button(w.page, 'Выйти').click();
  await w.page.waitForSelector('#root > .zc-lobby');
  await other.waitForFunction(() => document.querySelectorAll('.zc-stage .lk-participant-tile').length === 1, null, { timeout: 30_000 });
});

test('camera, microphone, screen and clipboard are the loopback page\'s and refused to the backend\'s pages', async () => {
  const ask = (page) => page.evaluate(async () => {
    const attempt = async (run) => {
      try {
        return await run();
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    };
    const tracks = async (stream) => {
      const kinds = stream.getTracks().map((t) => `${t.kind}:${t.readyState}`).sort();
      for (const t of stream.getTracks()) t.stop();
      return kinds.join(' ');
    };
    return {
      devices: await attempt(async () => tracks(await navigator.mediaDevices.getUserMedia({ video: true, audio: true }))),
      screen: await attempt(async () => tracks(await navigator.mediaDevices.getDisplayMedia({ video: true }))),
      clipboard: await attempt(async () => { await navigator.clipboard.writeText(location.href); return 'written'; }),
    };
  });
  const granted = { devices: 'audio:live video:live', screen: 'video:live', clipboard: 'written' };
  const cases = [
    { url: `${APP_ORIGIN}/`, expected: granted, holds: `${APP_ORIGIN}/` },
    // A secure page of another origin in the same window, where the browser would otherwise ask.
    {
      url: `${w.backend.origin}/updates/latest.json`,
      expected: { devices: 'NotAllowedError: Invalid state', screen: 'NotAllowedError: Invalid state', clipboard: 'NotAllowedError: Write permission denied.' },
      holds: `${APP_ORIGIN}/`,
    },
    { url: `${APP_ORIGIN}/?again`, expected: granted, holds: `${APP_ORIGIN}/?again` },
  ];
  for (const { url, expected, holds } of cases) {
    await w.page.goto(url);
    // A user's click first: the clipboard is refused to a page without the focus, whatever it may do.
    await w.page.mouse.click(1, 1);
    assert.deepEqual(await ask(w.page), expected, url);
    assert.equal(clipboardText(w.display), holds, url);
  }
});

// Xvfb's OpenGL is Mesa's llvmpipe, a software rasterizer: the window draws the call without it
// (its threads, in whichever process of the window, do no work while the camera plays), and what
// it draws is on the screen.
test('where OpenGL is only a software rasterizer, the window draws the call without it', async () => {
  const room = 'window-software';
  await w.control('room', { room, inviteCode: null });
  await join(w.page, room, 'Окно');
  // Counts the frames of the window's own camera that the page presents, on whichever video
  // element shows it now (the stage may draw the tile afresh).
  await w.page.evaluate(() => {
    window.__presented = 0;
    let armed = null;
    const arm = () => {
      const video = document.querySelector('.zc-stage .lk-participant-tile[data-lk-local-participant="true"] video');
      if (!video || video === armed) return;
      armed = video;
      video.requestVideoFrameCallback(function count() {
        window.__presented += 1;
        if (armed === video) video.requestVideoFrameCallback(count);
      });
    };
    arm();
    setInterval(arm, 200);
  });
  // The fake camera's picture is green all over: its share of the window's pixels on the screen.
  const [id] = visibleWindows(w.display);
  const cameraShare = () => {
    const rgb = windowPixels(w.display, id);
    let green = 0;
    for (let i = 0; i < rgb.length; i += 3) if (rgb[i + 1] > 100 && rgb[i] < 120 && rgb[i + 2] < 80) green += 1;
    return green / (rgb.length / 3);
  };
  await waitFor('the camera drawn in the window', () => cameraShare() > 0.3, { timeoutMs: 15_000, intervalMs: 250 });

  const rasterizer = () => threadsOf(w.program.child.pid).filter((t) => t.name.startsWith('llvmpipe')).reduce((sum, t) => sum + t.ticks, 0);
  const before = { ticks: rasterizer(), frames: await w.page.evaluate(() => window.__presented) };
  await w.page.waitForFunction((from) => window.__presented >= from + 60, before.frames, { timeout: 30_000 });
  assert.equal(rasterizer() - before.ticks, 0, 'CPU time of the software rasterizer over 60 frames, in ticks');

  await button(w.page, 'Выйти').click();
  await w.page.waitForSelector('#root > .zc-lobby');
});
