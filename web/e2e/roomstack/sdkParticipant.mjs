// A participant that is not our web client: livekit-client alone in a blank page, in a room
// through the backend's own token, able to send what our client never would.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { openPage } from '../stack/browser.mjs';

const sdk = readFileSync(createRequire(import.meta.url).resolve('livekit-client'), 'utf8');

/** Joins `room` as `name` without camera or microphone; `sendLegacyChat(text)` sends the text's bytes on the SDK's legacy chat topic. */
export async function joinWithSdk(browser, room, name) {
  const view = await openPage(browser);
  const res = await view.context.request.post(`${APP_ORIGIN}/api/token`, { data: { room, displayName: name } });
  if (!res.ok()) throw new Error(`no token: ${res.status()}`);
  const { token, serverUrl } = await res.json();
  await view.page.addScriptTag({ content: sdk });
  await view.page.evaluate(async ([url, token]) => {
    window.room = new window.LivekitClient.Room();
    await window.room.connect(url, token);
  }, [serverUrl, token]);
  return {
    ...view,
    name,
    sendLegacyChat: (text) =>
      view.page.evaluate((text) => window.room.localParticipant.publishData(new TextEncoder().encode(text), { reliable: true, topic: 'lk-chat-topic' }), text),
    leave: () => view.context.close(),
  };
}
