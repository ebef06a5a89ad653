// The browser tests' stack with real calls in it: the shared stack (media server, dev backend,
// loopback server or the program) with three browsers whose fake microphones differ: one speaks
// without a pause, one is silent, one has no devices at all.
import { rmSync } from 'node:fs';
import { openPage } from '../stack/browser.mjs';
import { APP_ORIGIN, startStack } from '../stack/stack.mjs';
import { writeFakeAudio } from './audio.mjs';
import { launchRoomBrowser } from './browsers.mjs';

export { APP_ORIGIN };

export async function startRoomStack() {
  const closers = [];
  const close = async () => {
    for (const closer of closers.reverse()) await closer().catch(() => {});
  };
  try {
    const stack = await startStack();
    closers.push(() => stack.close());
    const audio = writeFakeAudio();
    closers.push(async () => rmSync(audio.dir, { recursive: true, force: true }));
    const [loud, quiet, bare] = await Promise.all([
      launchRoomBrowser({ audio: audio.tone }),
      launchRoomBrowser({ audio: audio.silence }),
      launchRoomBrowser({ devices: false }),
    ]);
    for (const browser of [loud, quiet, bare]) closers.push(() => browser.close());
    return { media: stack.media, controls: stack.controls, browsers: { loud, quiet, bare }, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** Keeps the page's peer connections in window.__pcs, for reading what the page publishes. */
function keepPeerConnections() {
  const Native = window.RTCPeerConnection;
  window.__pcs = [];
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      window.__pcs.push(this);
    }
  };
}

/**
 * One participant: a fresh browser context that joins `room` as a guest named `name` through
 * the lobby and waits until the room screen is up. `setUp` runs in the page before its scripts.
 */
export async function joinAs(browser, room, name, { width = 1280, height = 800, setUp } = {}) {
  const view = await openPage(browser, { width, height });
  await view.context.addInitScript(keepPeerConnections);
  if (setUp) await view.context.addInitScript(setUp);
  await view.page.goto(`${APP_ORIGIN}/?room=${encodeURIComponent(room)}`);
  await view.page.waitForSelector('#root > .zc-lobby');
  await view.page.fill('#l-name', name);
  await view.page.getByRole('button', { name: 'Войти в комнату', exact: true }).click();
  await view.page.waitForSelector('#root > .zc-room .zc-bar');
  return { ...view, name, leave: () => view.context.close() };
}
