// The built web client in ../ui (run `npm run build` first): the file tree, the page, the
// manifest and the worker's precache list and routes, checked against the files themselves.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { before, describe, test } from 'node:test';
import { pngInfo } from './support/images.mjs';
import { uiDir } from '@zorvik/testkit/paths';
import { readTree } from '@zorvik/testkit/standIn';
import { matchingRoute, readWorkerConfig } from './support/workerConfig.mjs';

const HASH = '[A-Za-z0-9_-]{8}';
const INVENTORY = [
  new RegExp(`^assets/index-${HASH}\\.js$`),
  new RegExp(`^assets/index-${HASH}\\.css$`),
  new RegExp(`^assets/workbox-window\\.prod\\.es5-${HASH}\\.js$`),
  'branding/brand.json', 'branding/fade-arc.webp', 'branding/logo.png', 'branding/logo.webp',
  'icons/apple-touch-icon.png', 'icons/favicon-32.png',
  ...[48, 72, 96, 128, 144, 192, 384, 512].map((size) => `icons/icon-${size}.png`),
  'icons/maskable-192.png', 'icons/maskable-512.png', 'icons/screenshot-wide-base.png',
  'index.html', 'manifest.webmanifest', 'sw.js',
  /^workbox-[0-9a-f]{8}\.js$/,
];
const NOT_PRECACHED = [/^branding\/brand\.json$/, /^sw\.js$/, /^workbox-[0-9a-f]{8}\.js$/];

const md5 = (bytes) => createHash('md5').update(bytes).digest('hex');
const plain = (value) => JSON.parse(JSON.stringify(value)); // out of the worker's realm
const named = (files, pattern) => [...files.keys()].find((name) => pattern.test(name));

let files;
let html;
let worker;
before(async () => {
  assert.ok(existsSync(`${uiDir}index.html`), `no build in ${uiDir}: run npm run build first`);
  files = await readTree(uiDir);
  html = files.get('index.html').toString('utf8');
  worker = readWorkerConfig(files.get('sw.js').toString('utf8'));
});

/** [tag, attributes] of every element in the head, in order, and the title text. */
function headElements(page) {
  const head = page.match(/<head>([\s\S]*)<\/head>/)[1].replace(/<!--[\s\S]*?-->/g, '');
  return [...head.matchAll(/<(meta|title|link|script)\b([^>]*)>/g)].map(([, tag, attrs]) => [
    tag,
    Object.fromEntries([...attrs.matchAll(/([^\s=/]+)(?:="([^"]*)")?/g)].map(([, name, value]) => [name, value ?? ''])),
  ]);
}

function fontHosts(page) {
  const preconnects = headElements(page).filter(([, a]) => a.rel === 'preconnect').map(([, a]) => new URL(a.href).host);
  assert.equal(preconnects.length, 2);
  return { css: preconnects[0], files: preconnects[1] };
}

describe('file tree', () => {
  test('holds exactly the 24 files of the inventory', () => {
    const names = [...files.keys()].sort();
    const unmatched = names.filter((name) => !INVENTORY.some((p) => (typeof p === 'string' ? p === name : p.test(name))));
    assert.deepEqual(unmatched, []);
    for (const entry of INVENTORY) {
      const hits = names.filter((name) => (typeof entry === 'string' ? entry === name : entry.test(name)));
      assert.equal(hits.length, 1, `${entry} names ${hits.length} files`);
    }
    assert.equal(names.length, 24);
  });

  test('icon-512.png and screenshot-wide-base.png are the same bytes', () => {
    assert.ok(files.get('icons/icon-512.png').equals(files.get('icons/screenshot-wide-base.png')));
  });

  test('the built brand file and pictures are the committed ones', async () => {
    const committed = await readTree(new URL('../public/', import.meta.url).pathname);
    for (const [name, bytes] of committed) assert.ok(files.get(name)?.equals(bytes), name);
  });
});

describe('index.html', () => {
  test('has the head elements in order and only the root block in the body', () => {
    const bundle = named(files, /^assets\/index-.*\.js$/);
    const stylesheet = named(files, /^assets\/index-.*\.css$/);
    const { css, files: fontFiles } = fontHosts(html);
    assert.match(html, /^<!doctype html>\s*<html lang="ru">/i);
    assert.deepEqual(headElements(html), [
      ['meta', { charset: 'UTF-8' }],
      ['meta', { name: 'viewport', content: 'width=device-width, initial-scale=1.0, viewport-fit=cover, user-scalable=no' }],
      ['meta', { name: 'theme-color', content: '#0d0a0b' }],
      ['meta', { name: 'description', content: 'Zorvik Call — видеоконференции экосистемы Zorvik' }],
      ['title', {}],
      ['link', { rel: 'apple-touch-icon', href: '/icons/apple-touch-icon.png' }],
      ['meta', { name: 'apple-mobile-web-app-capable', content: 'yes' }],
      ['meta', { name: 'mobile-web-app-capable', content: 'yes' }],
      ['meta', { name: 'apple-mobile-web-app-status-bar-style', content: 'black-translucent' }],
      ['meta', { name: 'apple-mobile-web-app-title', content: 'Zorvik Call' }],
      ['meta', { name: 'msapplication-TileColor', content: '#0d0a0b' }],
      ['link', { rel: 'icon', type: 'image/png', href: '/icons/favicon-32.png' }],
      ['link', { rel: 'preconnect', href: `https://${css}` }],
      ['link', { rel: 'preconnect', href: `https://${fontFiles}`, crossorigin: '' }],
      ['link', { rel: 'stylesheet', href: `https://${css}/css2?family=Inter:wght@400;500;600;700;800&display=swap` }],
      ['script', { type: 'module', crossorigin: '', src: `/${bundle}` }],
      ['link', { rel: 'stylesheet', crossorigin: '', href: `/${stylesheet}` }],
      ['link', { rel: 'manifest', href: '/manifest.webmanifest' }],
    ]);
    assert.match(html, /<title>Zorvik Call<\/title>/);
    assert.equal(html.match(/<body>([\s\S]*)<\/body>/)[1].trim(), '<div id="root"></div>');
  });
});

describe('manifest.webmanifest', () => {
  test('is one line of JSON with every member in order', () => {
    const text = files.get('manifest.webmanifest').toString('utf8');
    const manifest = JSON.parse(text);
    assert.equal(text, `${JSON.stringify(manifest)}\n`);
    const icon = (src, size, purpose) => ({ src, sizes: `${size}x${size}`, type: 'image/png', ...(purpose ? { purpose } : {}) });
    const expected = {
      name: 'Zorvik Call — видеоконференции',
      short_name: 'Zorvik Call',
      description: 'Видеоконференции экосистемы Zorvik: комнаты, гости по коду, чат, демонстрация экрана.',
      start_url: '/',
      display: 'standalone',
      background_color: '#0d0a0b',
      theme_color: '#0d0a0b',
      lang: 'ru',
      scope: '/',
      id: '/',
      dir: 'ltr',
      display_override: ['window-controls-overlay', 'standalone', 'minimal-ui'],
      orientation: 'any',
      categories: ['business', 'productivity', 'social'],
      icons: [
        ...[48, 72, 96, 128, 144].map((s) => icon(`icons/icon-${s}.png`, s)),
        ...[192, 384, 512].map((s) => icon(`icons/icon-${s}.png`, s, 'any')),
        ...[192, 512].map((s) => icon(`icons/maskable-${s}.png`, s, 'maskable')),
      ],
      shortcuts: [{ name: 'Создать конференцию', short_name: 'Создать', url: '/?action=new',
        icons: [{ src: 'icons/icon-192.png', sizes: '192x192' }] }],
    };
    assert.deepEqual(manifest, expected);
    assert.deepEqual(Object.keys(manifest), Object.keys(expected));
  });

  test('every icon resolves under /icons/ and declares the size of its picture', () => {
    const manifest = JSON.parse(files.get('manifest.webmanifest'));
    const base = 'http://127.0.0.1:47821/manifest.webmanifest';
    for (const icon of [...manifest.icons, ...manifest.shortcuts.flatMap((s) => s.icons)]) {
      const path = new URL(icon.src, base).pathname;
      assert.match(path, /^\/icons\//);
      const picture = files.get(path.slice(1));
      assert.ok(picture, `${path} is missing`);
      const { width, height } = pngInfo(picture);
      assert.equal(icon.sizes, `${width}x${height}`, path);
    }
  });
});

describe('local references', () => {
  test('every file named by the page, the manifest, the stylesheet and the bundle exists', () => {
    const wanted = new Set();
    for (const [, attrs] of headElements(html)) {
      const ref = attrs.href ?? attrs.src;
      if (ref?.startsWith('/') && !ref.startsWith('//')) wanted.add(ref.slice(1));
    }
    const css = files.get(named(files, /^assets\/index-.*\.css$/)).toString('utf8');
    for (const [, ref] of css.matchAll(/url\(\s*['"]?([^'")]+)['"]?\s*\)/g)) {
      if (/^(data:|https?:|#)/.test(ref)) continue;
      wanted.add(new URL(ref, 'http://h/assets/index.css').pathname.slice(1));
    }
    const manifest = JSON.parse(files.get('manifest.webmanifest'));
    for (const icon of [...manifest.icons, ...manifest.shortcuts.flatMap((s) => s.icons)]) wanted.add(icon.src);
    assert.ok(wanted.has('branding/fade-arc.webp'), 'the stylesheet names the welcome art');
    for (const name of wanted) assert.ok(files.has(name), `${name} is named but missing`);
  });

  test('the bundle loads the workbox-window chunk of the tree and registers /sw.js', () => {
    const bundle = files.get(named(files, /^assets\/index-.*\.js$/)).toString('utf8');
    const chunk = named(files, /^assets\/workbox-window\.prod\.es5-.*\.js$/);
    assert.ok(bundle.includes(chunk.slice('assets/'.length)), `the bundle does not name ${chunk}`);
    assert.match(bundle, /"\/sw\.js",\s*\{\s*scope:\s*"\/",\s*type:\s*"classic"\s*\}/);
  });
});

describe('sw.js', () => {
  test('loads the workbox file beside it', () => {
    assert.equal(worker.imports.length, 1);
    assert.ok(files.has(`${worker.imports[0].replace(/^\.\//, '')}.js`), `${worker.imports[0]}.js is missing`);
  });

  test('skips waiting, claims clients, precaches, cleans up, then registers five routes', () => {
    assert.deepEqual(worker.calls.map((c) => c.name), [
      'skipWaiting', 'clientsClaim', 'precacheAndRoute', 'cleanupOutdatedCaches',
      'registerRoute', 'registerRoute', 'registerRoute', 'registerRoute', 'registerRoute',
    ]);
  });

  test('precaches 21 distinct files: MD5 revisions for unhashed names, none for hashed assets', () => {
    const [list, options] = plain(worker.calls.find((c) => c.name === 'precacheAndRoute').args);
    assert.deepEqual(options, {});
    const distinct = new Map();
    for (const { url, revision } of list) {
      if (distinct.has(url)) assert.equal(distinct.get(url), revision, `${url} is named twice with two revisions`);
      distinct.set(url, revision);
    }
    const expected = [...files.keys()].filter((name) => !NOT_PRECACHED.some((p) => p.test(name))).sort();
    assert.deepEqual([...distinct.keys()].sort(), expected);
    assert.equal(distinct.size, 21);
    for (const [url, revision] of distinct) {
      assert.equal(revision, url.startsWith('assets/') ? null : md5(files.get(url)), url);
    }
  });

  test('answers navigations with the precached index.html except below /api/, /rtc/ and /branding/', () => {
    const [route] = worker.calls.find((c) => c.name === 'registerRoute').args;
    assert.equal(route.kind, 'NavigationRoute');
    const [handler, { denylist }] = route.args;
    assert.deepEqual(plain(handler), { kind: 'precached', url: 'index.html' });
    const denied = (pathAndQuery) => denylist.some((re) => re.test(pathAndQuery));
    for (const [pathAndQuery, expected] of [
      ['/', false], ['/?room=abc', false], ['/room/x?code=1', false], ['/auth/callback?code=1&state=2', false],
      ['/api/me', true], ['/rtc/v1', true], ['/branding/brand.json', true],
      ['/API/me', false], ['/x/api/me', false], ['/?next=/api/me', false],
    ]) {
      assert.equal(denied(pathAndQuery), expected, pathAndQuery);
    }
  });

  test('sends each GET to the first matching route', () => {
    const routes = worker.calls.filter((c) => c.name === 'registerRoute');
    const { css, files: fontFiles } = fontHosts(html);
    const origin = 'http://127.0.0.1:47821';
    for (const [href, route] of [
      [`${origin}/api/me`, 1], [`${origin}/room/API/x`, 1], [`${origin}/branding/brand.json`, 2],
      [`${origin}/room/branding/brand.json`, 2], [`${origin}/x/BRANDING/logo.png`, 2],
      [`https://${css}/css2?family=Inter`, 3], [`https://${fontFiles}/s/inter/v1/x.woff2`, 3],
      [`https://${css.toUpperCase()}/css2`, 3], [`http://${css}/css2`, -1],
      [`${origin}/icons/icon-48.png`, 4], [`${origin}/ICONS/X.PNG`, 4], [`${origin}/icons/a.svg`, -1],
      ['https://elsewhere.example/api/x', -1], ['https://elsewhere.example/icons/a.png', -1],
      [`${origin}/assets/other.js`, -1],
    ]) {
      assert.equal(matchingRoute(routes, href, origin), route, href);
    }
    for (const route of routes.slice(1)) assert.equal(route.args[2], 'GET');
  });

  test('uses the stated strategies, caches and limits', () => {
    const strategies = worker.calls.filter((c) => c.name === 'registerRoute').slice(1).map((c) => {
      const strategy = c.args[1];
      const { plugins = [], ...options } = strategy.args[0] ?? {};
      return plain({
        kind: strategy.kind,
        options,
        plugins: plugins.map((p) => ({ [p.kind]: p.args[0] })),
      });
    });
    const year = 31_536_000;
    assert.deepEqual(strategies, [
      { kind: 'NetworkOnly', options: {}, plugins: [] },
      { kind: 'NetworkFirst', options: { cacheName: 'zc-branding', networkTimeoutSeconds: 3 },
        plugins: [{ ExpirationPlugin: { maxEntries: 20, maxAgeSeconds: 86_400 } }, { CacheableResponsePlugin: { statuses: [0, 200] } }] },
      { kind: 'StaleWhileRevalidate', options: { cacheName: 'zc-fonts' },
        plugins: [{ ExpirationPlugin: { maxEntries: 20, maxAgeSeconds: year } }, { CacheableResponsePlugin: { statuses: [0, 200] } }] },
      { kind: 'CacheFirst', options: { cacheName: 'zc-icons' },
        plugins: [{ ExpirationPlugin: { maxEntries: 40, maxAgeSeconds: year } }, { CacheableResponsePlugin: { statuses: [200] } }] },
    ]);
  });
});
