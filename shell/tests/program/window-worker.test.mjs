// The web client's service worker in the real window: it registers and takes control of the first
// page without a reload, answers the page from its precache, and is still there at the next start
// (the browser view's profile lives in the user's HOME).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { APP_ORIGIN } from '#testkit/ports';
import { makeHome } from '#testkit/program';
import { waitForScreen } from '#testkit/screens';
import { startBus } from './support/harness.mjs';
import { startServers, startWindowProgram } from './support/window.mjs';

let servers;
let bus;
let home;
let w;
before(async () => {
  servers = await startServers();
  bus = await startBus();
  home = makeHome();
  w = await startWindowProgram({ home: home.home, bus });
});
after(async () => {
  await w?.stop();
  home?.remove();
  await bus?.stop();
  await servers?.close();
});

const waitControlled = (page) =>
  page.waitForFunction(() => navigator.serviceWorker.controller?.state === 'activated', null, { timeout: 20_000 });

const registration = (page) => page.evaluate(async () => {
  const r = await navigator.serviceWorker.getRegistration();
  return { scope: r?.scope, script: r?.active?.scriptURL, controller: navigator.serviceWorker.controller?.scriptURL };
});

const worker = { scope: `${APP_ORIGIN}/`, script: `${APP_ORIGIN}/sw.js`, controller: `${APP_ORIGIN}/sw.js` };

test('registers and controls the first page without reloading it', async () => {
  await waitControlled(w.page);
  assert.deepEqual(await registration(w.page), worker);
  // A reload by the registration routine would show as the navigation's type.
  assert.deepEqual(await w.page.evaluate(() => performance.getEntriesByType('navigation').map((e) => e.type)), ['navigate']);
  await waitForScreen(w.page, 'welcome');
});

test('a reload is answered from the precache and the web client starts', async () => {
  await waitControlled(w.page);
  const response = await w.page.reload();
  assert.equal(response.status(), 200);
  assert.ok(response.fromServiceWorker(), 'the page came from the worker');
  await waitForScreen(w.page, 'welcome');
  const precached = await w.page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith('workbox-precache')));
    return (await cache.keys()).map((r) => new URL(r.url).pathname);
  });
  assert.ok(precached.includes('/index.html'), precached.join(' '));
});

test('at the next start the window page is controlled from its first load', async () => {
  await waitControlled(w.page);
  await w.stop();
  w = await startWindowProgram({ home: home.home, bus });
  assert.equal(await w.page.evaluate(() => navigator.serviceWorker.controller?.scriptURL), `${APP_ORIGIN}/sw.js`);
  // The worker, not a claim after the load, answered the window's first navigation.
  assert.ok(await w.page.evaluate(() => performance.getEntriesByType('navigation')[0].workerStart > 0));
  await waitForScreen(w.page, 'welcome');
});
