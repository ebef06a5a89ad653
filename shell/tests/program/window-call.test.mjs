// A two-participant call with the real window in it: the window and Debian's Chromium join one
// room through the same loopback server, and each plays the other's camera from the development
// media server. The window's camera and microphone come through the program's own permission
// answers, which are for the loopback origin only.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor } from './support/harness.mjs';
import { appOrigin, button, startWindow } from './support/window.mjs';
import { keepPeerConnections } from '../../../web/e2e/support/peerConnections.mjs';
import { launchRoomBrowser } from '../../../web/e2e/roomstack/browsers.mjs';

let w;
let browser;
before(async () => {
  w = await startWindow({ media: true, trustDevCa: true });
  browser = await launchRoomBrowser();
});
after(async () => {
  await browser?.close();
  await w?.close();
});

async function join(page, room, name) {
  await page.addInitScript(keepPeerConnections);
  await page.goto(`${appOrigin}/?room=${encodeURIComponent(room)}`);
  await page.waitForSelector('#root > .zc-lobby');
  await page.fill('#l-name', name);
  await button(page, 'Войти в комнату').click();
  await page.waitForSelector('#root > .zc-room .zc-bar');
}

// The tile of `name` on the stage: whether its video plays, and the video frames the page decoded.
const remoteVideo = (page, name) => page.evaluate(async (who) => {
  const tile = [...document.querySelectorAll('.zc-stage .lk-participant-tile')]
    .find((t) => t.querySelector('.lk-participant-name')?.textContent === who);
  const video = tile?.querySelector('video');
  let framesDecoded = 0;
  for (const pc of window.__pcs) {
    if (pc.connectionState === 'closed') continue;
    for (const r of (await pc.getStats()).values()) if (r.type === 'inbound-rtp' && r.kind === 'video') framesDecoded += r.framesDecoded ?? 0;
  }
  return {
    playing: Boolean(video && video.readyState >= 2 && video.videoWidth > 0 && !video.paused),
    framesDecoded,
  };
}, name);

test("the window and a Chromium participant each play the other's camera", { timeout: 90_000 }, async () => {
  const room = 'window-call';
  await w.control('room', { room, inviteCode: null });
  const other = await (await browser.newContext({ locale: 'ru-RU', viewport: { width: 1280, height: 800 } })).newPage();
  await join(w.page, room, 'Окно');
  await join(other, room, 'Хром');

  for (const [page, peer] of [[w.page, 'Хром'], [other, 'Окно']]) {
    const first = await waitFor(`${peer}'s video playing`, async () => {
      const v = await remoteVideo(page, peer);
      return v.playing && v.framesDecoded > 0 && v;
    }, { timeoutMs: 30_000, intervalMs: 200 });
    await waitFor(`${peer}'s frames still decoded`, async () => (await remoteVideo(page, peer)).framesDecoded > first.framesDecoded + 10,
      { timeoutMs: 15_000, intervalMs: 200 });
    const names = await page.locator('.zc-stage .lk-participant-name').allInnerTexts();
    assert.deepEqual(names.sort(), ['Окно', 'Хром']);
  }
  const media = await w.media.state();
  assert.deepEqual(media.rooms.find((r) => r.name === room)?.participants.map((p) => p.name).sort(), ['Окно', 'Хром']);

  await button(w.page, 'Выйти').click();
  await w.page.waitForSelector('#root > .zc-lobby');
  await other.waitForFunction(() => document.querySelectorAll('.zc-stage .lk-participant-tile').length === 1, null, { timeout: 30_000 });
});

test('camera and microphone are granted to the loopback origin and refused to the backend\'s pages', async () => {
  const ask = (page) => page.evaluate(async () => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true, audio: true });
      const kinds = stream.getTracks().map((t) => `${t.kind}:${t.readyState}`).sort();
      for (const t of stream.getTracks()) t.stop();
      return kinds.join(' ');
    } catch (error) {
      return error.name;
    }
  });
  await w.page.goto(`${appOrigin}/`);
  assert.equal(await ask(w.page), 'audio:live video:live');
  // A secure page of another origin in the same window, where the browser would otherwise ask.
  await w.page.goto(`${w.backend.origin}/updates/latest.json`);
  assert.equal(await ask(w.page), 'NotAllowedError');
  await w.page.goto(`${appOrigin}/`);
});
