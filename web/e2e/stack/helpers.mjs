import { APP_ORIGIN } from '@zorvik/testkit/ports';

/**
 * What the backend received from the test browser under a prefix: the desktop program's own
 * window (Qt WebEngine) also talks to the backend when it is the loopback server, so it is left out.
 */
export function backendRequests(controls, prefix = '/api/') {
  return controls
    .requests(prefix)
    .filter((r) => !/QtWebEngine/.test(String(r.headers['user-agent'] ?? '')))
    .map((r) => ({ method: r.method, path: r.path, body: r.body, time: Date.parse(r.time) }));
}

/** "METHOD /path" of each backend request. */
export const requestLines = (requests) => requests.map((r) => `${r.method} ${r.path}`);

/** Signs the page's browser context in with a password, as the backend's own session cookie. */
export async function signInContext(context, email, password) {
  const res = await context.request.post(`${APP_ORIGIN}/api/login`, { data: { email, password } });
  if (!res.ok()) throw new Error(`sign-in failed: ${res.status()}`);
}


/** Waits until the page has the answers to `count` of its requests whose address matches `pattern`. */
export async function answered(page, pattern, count = 1) {
  await page.waitForFunction(([source, n]) => performance.getEntriesByType('resource')
    .filter((e) => new RegExp(source).test(e.name) && e.responseEnd > 0).length >= n, [pattern.source, count]);
}

/** Resolves once the page has drawn two more frames: what it renders on answers it holds is then on screen. */
export const painted = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

/** The visible screen's top-level class. */
export async function screenOf(page) {
  const handle = await page.waitForSelector('#root > .zc-center, #root > .zc-welcome, #root > .zc-lobby, #root > .zc-room');
  return handle.evaluate((el) => el.className);
}
