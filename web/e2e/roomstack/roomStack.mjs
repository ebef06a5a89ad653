// The browser tests' stack with real calls in it: the shared stack (media server, dev backend,
// loopback server or the program) with three browsers whose fake microphones differ: one speaks
// without a pause, one is silent, one has no devices at all.
import { rmSync } from 'node:fs';
import { after, afterEach, before, beforeEach } from 'node:test';
import { launchOptions, participantFlags } from '@zorvik/testkit/browser';
import { keepPeerConnections } from '@zorvik/testkit/peerConnections';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { chromium } from 'playwright-core';
import { openPage } from '../stack/browser.mjs';
import { startStack } from '../stack/stack.mjs';
import { writeFakeAudio } from './audio.mjs';

/** Debian's Chromium as a call participant's (see participantFlags). */
const launchRoomBrowser = (devices) => chromium.launch(launchOptions({ extra: participantFlags(devices) }));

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

/**
 * The hooks of a room test file: one room stack for the whole file, the backend's test rules reset
 * before each test and everyone still in a room gone after it. `stack()` is the stack once started;
 * `newRoom(fields, prefix)` opens a fresh open room (no code, no time limit, unless `fields` say
 * otherwise) and returns its name and `join(browser, name, options)` for the browsers above;
 * `roomName(prefix)` is a fresh name alone; `leaveAfterTest(person)` is for pages opened otherwise.
 */
export function useRoomStack(defaultPrefix) {
  let stack;
  const people = new Set();
  let rooms = 0;
  before(async () => {
    stack = await startRoomStack();
  });
  after(async () => {
    await stack?.close();
  });
  beforeEach(async () => {
    await stack.controls.reset();
  });
  afterEach(async () => {
    await Promise.all([...people].map((p) => p.leave()));
    people.clear();
  });
  const roomName = (prefix = defaultPrefix) => `${prefix}-${(rooms += 1)}`;
  const leaveAfterTest = (person) => people.add(person);
  const newRoom = async (fields = {}, prefix = defaultPrefix) => {
    const room = roomName(prefix);
    await stack.controls.room({ room, inviteCode: null, ...fields });
    const join = async (browser, name, options) => {
      const joined = await joinAs(stack.browsers[browser], room, name, options);
      // One who leaves during the test is not left again after it.
      const person = {
        ...joined,
        leave: async () => {
          people.delete(person);
          await joined.leave();
        },
      };
      people.add(person);
      return person;
    };
    return { room, join };
  };
  return { stack: () => stack, newRoom, roomName, leaveAfterTest };
}
