import { launchOptions } from '@zorvik/testkit/browser';
import { APP_ORIGIN } from '@zorvik/testkit/ports';
import { chromium } from 'playwright-core';

/** Debian's Chromium; `withCamera: false` leaves out the auto-accepted camera prompt (it is refused). */
export async function launchBrowser({ withCamera = true } = {}) {
  const media = ['--use-fake-device-for-media-stream', ...(withCamera ? ['--use-fake-ui-for-media-stream'] : [])];
  return chromium.launch(launchOptions({ extra: media }));
}

const isLoopback = (url) => {
  const { protocol, hostname } = new URL(url);
  return protocol === 'data:' || protocol === 'blob:' || hostname === '127.0.0.1' || hostname === 'localhost';
};

/**
 * A fresh page at the loopback origin: no service worker (each test starts from the network),
 * the identity provider's self-signed page accepted, and anything beyond loopback refused.
 */
export async function openPage(browser, { width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    ignoreHTTPSErrors: true,
    serviceWorkers: 'block',
    locale: 'ru-RU',
  });
  await context.route('**/*', (route) => (isLoopback(route.request().url()) ? route.fallback() : route.abort()));
  const page = await context.newPage();
  const requests = recordRequests(page);
  return { context, page, requests };
}

/**
 * The page's requests in the order they start and finish, as "start GET /path" and
 * "end GET /path" lines, so tests can check both order and that none overlap.
 */
function recordRequests(page) {
  const events = [];
  const line = (kind, request) => {
    const url = new URL(request.url());
    if (url.origin !== APP_ORIGIN) return;
    if (request.resourceType() === 'document' || /\.(js|css|png|webp|ico|webmanifest)$/.test(url.pathname)) return;
    events.push(`${kind} ${request.method()} ${url.pathname}${url.search}`);
  };
  page.on('request', (request) => line('start', request));
  page.on('requestfinished', (request) => line('end', request));
  page.on('requestfailed', (request) => line('end', request));
  return {
    events,
    /** Just the starts: "GET /api/me", ... */
    starts: () => events.filter((e) => e.startsWith('start ')).map((e) => e.slice(6)),
    clear: () => events.splice(0, events.length),
  };
}
