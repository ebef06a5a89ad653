// The service worker in a real browser (Debian's chromium) against the built web client, served
// by our stand-in loopback server or, with ZC_E2E_PROGRAM set, by the real program.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchOptions } from '@zorvik/testkit/browser';
import { uiDir } from '@zorvik/testkit/paths';
import { startServingProgram } from '@zorvik/testkit/program';
import { startStandIn } from '@zorvik/testkit/standIn';
import { chromium } from 'playwright-core';

const TEST_TIMEOUT = 60_000;
// workbox-window reloads the page from its "activated" handler, which runs before the page can see
// the worker activated; a reload it started has committed well within this. Nothing in the page
// marks that no reload was started, so the tests watch for this long.
const RELOAD_COMMIT_MS = 2000;
const programPath = process.env.ZC_E2E_PROGRAM || '';
const ownServerOnly = programPath ? 'needs the stand-in server (delays, a changed tree)' : false;

/**
 * Where the web client is served: the stand-in (`own`, with its knobs as `ui`) by default, or the
 * real program when ZC_E2E_PROGRAM names its binary (it serves its compiled-in copy).
 */
async function startTarget() {
  if (programPath) return { ...(await startServingProgram(programPath)), own: false };
  const ui = await startStandIn();
  return { origin: ui.origin, own: true, ui, stop: () => ui.stop() };
}

let browser;
before(async () => {
  browser = await chromium.launch(launchOptions({ headless: false }));
});
after(() => browser?.close());

/** A fresh browser context (own worker registration and caches) and target for one test. */
async function session(fn) {
  const target = await startTarget();
  const context = await browser.newContext();
  try {
    return await fn({ target, context });
  } finally {
    await context.close();
    await target.stop();
  }
}

function countNavigations(page) {
  const counter = { count: 0 };
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) counter.count += 1;
  });
  return counter;
}

async function waitControlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller?.state === 'activated', null, { timeout: 20_000 });
}

/** Opens path on a new page and waits until the worker controls it. */
async function openControlled(context, origin, pathAndQuery = '/') {
  const page = await context.newPage();
  await page.goto(`${origin}${pathAndQuery}`);
  await waitControlled(page);
  return page;
}

async function textOf(origin, pathAndQuery) {
  const res = await fetch(`${origin}${pathAndQuery}`);
  assert.equal(res.status, 200, pathAndQuery);
  return res.text();
}

const pageFetch = (page, url) => page.evaluate(async (u) => {
  const res = await fetch(u, { cache: 'no-cache' });
  return { status: res.status, text: await res.text() };
}, url);

const cachedText = (page, cacheName, url) => page.evaluate(async ([name, u]) => {
  const hit = await (await caches.open(name)).match(u);
  return hit ? hit.text() : null;
}, [cacheName, url]);

describe('service worker', () => {
  test('installs on the first visit and controls the page without a reload', { timeout: TEST_TIMEOUT }, () =>
    session(async ({ target, context }) => {
      const page = await context.newPage();
      const warnings = [];
      page.on('console', (message) => {
        if (message.text().startsWith('[PWA]')) warnings.push(message.text());
      });
      const navigations = countNavigations(page);
      await page.goto(`${target.origin}/`);
      await page.evaluate(() => {
        window.zcFirstLoad = true;
      });
      await waitControlled(page);
      const registration = await page.evaluate(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        return { scope: r.scope, script: r.active.scriptURL };
      });
      assert.deepEqual(registration, { scope: `${target.origin}/`, script: `${target.origin}/sw.js` });
      // Room for workbox-window's "activated" handler to reload, which it must not do here.
      await page.waitForTimeout(RELOAD_COMMIT_MS);
      assert.equal(await page.evaluate(() => window.zcFirstLoad), true);
      assert.equal(navigations.count, 1);
      assert.deepEqual(warnings, []);
    }));

  test('answers page routes with the precached index.html, also with the server down', { timeout: TEST_TIMEOUT }, () =>
    session(async ({ target, context }) => {
      const indexHtml = await textOf(target.origin, '/index.html');
      const page = await openControlled(context, target.origin);
      await target.stop();
      for (const route of ['/', '/index.html', '/?room=abc', '/room/x?code=1',
        '/room/%D0%BA%D0%BE%D0%BC%D0%BD%D0%B0%D1%82%D0%B0?code=1234', '/API/me']) {
        const response = await page.goto(`${target.origin}${route}`);
        assert.equal(response.status(), 200, route);
        assert.ok(response.fromServiceWorker(), `${route} did not come from the worker`);
        assert.equal(await response.text(), indexHtml, route);
        // The bundle and stylesheet came from the precache too: the application root renders.
        await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, { timeout: 10_000 });
        assert.equal(await page.evaluate(() => document.styleSheets.length > 0), true, route);
      }
    }));

  test('leaves navigations below /api/ and /branding/ to the network', { timeout: TEST_TIMEOUT }, () =>
    session(async ({ target, context }) => {
      const indexHtml = await textOf(target.origin, '/index.html');
      const page = await openControlled(context, target.origin);
      target.ui?.setBackend((req, res) => {
        res.writeHead(401, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: 'not signed in', path: req.url }));
      });
      const me = await page.goto(`${target.origin}/api/me`);
      assert.notEqual(await me.text(), indexHtml);
      if (target.own) {
        assert.equal(me.status(), 401);
        assert.deepEqual(JSON.parse(await me.text()), { error: 'not signed in', path: '/api/me' });
      }
      const brand = await page.goto(`${target.origin}/branding/brand.json`);
      assert.equal(JSON.parse(await brand.text()).productName, 'Zorvik Call');

      await page.goto(`${target.origin}/`);
      await target.stop();
      await assert.rejects(page.goto(`${target.origin}/api/me`), /net::ERR_/);
    }));

  test('takes the brand file from the network, and from zc-branding when the network fails', { timeout: TEST_TIMEOUT }, () =>
    session(async ({ target, context }) => {
      const stored = await textOf(target.origin, '/branding/brand.json');
      const page = await openControlled(context, target.origin);
      assert.deepEqual(await pageFetch(page, '/branding/brand.json'), { status: 200, text: stored });
      assert.equal(await cachedText(page, 'zc-branding', '/branding/brand.json'), stored);
      await target.stop();
      assert.deepEqual(await pageFetch(page, '/branding/brand.json'), { status: 200, text: stored });
    }));

  test('answers the brand file from zc-branding when the network takes longer than 3 s',
    { timeout: TEST_TIMEOUT, skip: ownServerOnly }, () =>
      session(async ({ target, context }) => {
        const { ui } = target;
        const page = await openControlled(context, target.origin);
        const brandFile = (name) => `${JSON.stringify({ productName: name }, null, 2)}\n`;
        const brandUrl = '/branding/brand.json';

        // No cached copy yet: the worker waits for the slow network.
        assert.equal(await cachedText(page, 'zc-branding', brandUrl), null);
        ui.setFile('branding/brand.json', brandFile('first'));
        ui.delays.set('branding/brand.json', 4000);
        assert.equal((await pageFetch(page, brandUrl)).text, brandFile('first'));

        // With a cached copy the time-out gives that copy; the late answer then refreshes the cache.
        ui.setFile('branding/brand.json', brandFile('second'));
        ui.delays.set('branding/brand.json', 6000);
        const before = ui.requests.length;
        assert.equal((await pageFetch(page, brandUrl)).text, brandFile('first'));
        assert.ok(ui.requests.slice(before).some((r) => r.target === brandUrl), 'the network was asked as well');
        await page.waitForFunction(async ([u, expected]) => {
          const hit = await (await caches.open('zc-branding')).match(u);
          return hit && (await hit.text()) === expected;
        }, [brandUrl, brandFile('second')], { timeout: 15_000, polling: 250 });
      }));

  test('a second page that installs a changed worker reloads the open page once',
    { timeout: TEST_TIMEOUT, skip: ownServerOnly }, () =>
      session(async ({ target, context }) => {
        const { ui } = target;
        const first = await openControlled(context, target.origin);
        const navigations = countNavigations(first);

        // The next build: a changed page, so sw.js carries a new revision for it.
        const next = mkdtempSync(path.join(os.tmpdir(), 'zc-ui-next-'));
        try {
          cpSync(uiDir, next, { recursive: true });
          const md5 = (text) => createHash('md5').update(text).digest('hex');
          const oldPage = readFileSync(path.join(next, 'index.html'), 'utf8');
          const newPage = oldPage.replace('</head>', '<meta name="zc-build" content="next"></head>');
          writeFileSync(path.join(next, 'index.html'), newPage);
          const sw = readFileSync(path.join(next, 'sw.js'), 'utf8');
          assert.ok(sw.includes(md5(oldPage)));
          writeFileSync(path.join(next, 'sw.js'), sw.replace(md5(oldPage), md5(newPage)));
          await ui.setTree(next);
        } finally {
          rmSync(next, { recursive: true, force: true });
        }

        const reloaded = first.waitForEvent('load', { timeout: 20_000 });
        const second = await context.newPage();
        await second.goto(`${target.origin}/`);
        await reloaded;
        await first.waitForSelector('meta[name="zc-build"]', { state: 'attached', timeout: 10_000 });
        await first.waitForTimeout(RELOAD_COMMIT_MS); // a second reload would show up here
        assert.equal(navigations.count, 1);
      }));

  test('the shortcut address /?action=new shows what / shows', { timeout: TEST_TIMEOUT }, () =>
    session(async ({ target, context }) => {
      const shown = async (pathAndQuery) => {
        const page = await context.newPage();
        await page.goto(`${target.origin}${pathAndQuery}`, { waitUntil: 'networkidle' });
        await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0, null, { timeout: 10_000 });
        const view = await page.evaluate(() => ({ title: document.title, root: document.getElementById('root').innerHTML }));
        await page.close();
        return view;
      };
      const home = await shown('/');
      assert.deepEqual(await shown('/?action=new'), home);
    }));
});
