import { startRoomStack, joinAs } from './roomStack.mjs';
const s = await startRoomStack();
const codecs = (page) => page.evaluate(async () => {
  const out = [];
  for (const pc of window.__pcs ?? []) {
    if (pc.connectionState === 'closed') continue;
    const stats = await pc.getStats();
    stats.forEach((r) => { if (r.type === 'outbound-rtp' && r.kind === 'video') out.push(stats.get(r.codecId)?.mimeType); });
  }
  return out;
});
try {
  await s.controls.room({ room: 'codec', inviteCode: null });
  const orig = s.browsers.quiet.newContext.bind(s.browsers.quiet);
  s.browsers.quiet.newContext = async (o) => { const c = await orig(o); await c.addInitScript(() => { const P = window.RTCPeerConnection; window.__pcs = []; window.RTCPeerConnection = class extends P { constructor(...a) { super(...a); window.__pcs.push(this); } }; }); return c; };
  const a = await joinAs(s.browsers.quiet, 'codec', 'Анна');
  await new Promise((r) => setTimeout(r, 3000));
  console.log('first', await codecs(a.page));
  await a.page.evaluate(() => localStorage.setItem('zc_video_codec', 'vp9'));
  await a.page.getByRole('button', { name: 'Выйти', exact: true }).click();
  await a.page.waitForSelector('#root > .zc-lobby');
  await a.page.getByRole('button', { name: 'Войти в комнату', exact: true }).click();
  await a.page.waitForSelector('#root > .zc-room .zc-bar');
  await new Promise((r) => setTimeout(r, 4000));
  console.log('back', await codecs(a.page));
} finally {
  await s.close();
}
