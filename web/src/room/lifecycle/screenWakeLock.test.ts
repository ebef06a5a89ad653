import { afterEach, beforeEach, expect, test, vi } from 'vitest';

type Wake = typeof import('./screenWakeLock');
type Keep = typeof import('./audioKeepAlive');

const GRANT_MS = 50; // the fake browser grants each lock this long after the request

/** A fake wake-lock facility: every request is granted later; records requests, grants and releases. */
function fakeWakeLock({ refuse = false } = {}) {
  const log = { requests: 0, grants: 0, releases: 0, open: 0 };
  const locks: { browserRelease(): void }[] = [];
  const grant = () => {
    log.grants += 1;
    log.open += 1;
    const listeners: (() => void)[] = [];
    let released = false;
    const end = () => {
      if (released) return;
      released = true;
      log.open -= 1;
      listeners.forEach((listener) => listener());
    };
    locks.push({ browserRelease: end });
    return {
      release: async () => {
        log.releases += 1;
        end();
      },
      addEventListener: (_type: 'release', listener: () => void) => listeners.push(listener),
    };
  };
  const request = () => {
    log.requests += 1;
    return new Promise((resolve, reject) =>
      setTimeout(() => (refuse ? reject(new DOMException('refused', 'NotAllowedError')) : resolve(grant())), GRANT_MS),
    );
  };
  Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: { request } });
  return { log, locks };
}

let visibility: DocumentVisibilityState = 'visible';
const show = (state: DocumentVisibilityState) => {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
};

let wake: Wake;
let keep: Keep;
beforeEach(async () => {
  vi.useFakeTimers();
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  vi.resetModules(); // the lock is one per page: each test starts with a fresh one
  wake = await import('./screenWakeLock');
  keep = await import('./audioKeepAlive');
});
afterEach(() => {
  Reflect.deleteProperty(navigator, 'wakeLock');
  Reflect.deleteProperty(document, 'visibilityState');
  vi.useRealTimers();
});

test('restoring the window during the first request: visibility, then focus, and one lock, given back at the end', async () => {
  const { log } = fakeWakeLock();
  const release = wake.holdScreenWakeLock();
  const stopKeepAlive = keep.startAudioKeepAlive({} as never);
  show('hidden');
  show('visible');
  window.dispatchEvent(new Event('focus')); // the nudge: a second visibility change
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log).toEqual({ requests: 1, grants: 1, releases: 0, open: 1 });
  window.dispatchEvent(new Event('focus'));
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log.requests).toBe(1);
  stopKeepAlive();
  release();
  await vi.advanceTimersByTimeAsync(0);
  expect(log).toEqual({ requests: 1, grants: 1, releases: 1, open: 0 });
});

test('a lock the browser gives up is asked for again when the page is visible again', async () => {
  const { log, locks } = fakeWakeLock();
  const release = wake.holdScreenWakeLock();
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  show('hidden');
  locks[0].browserRelease();
  expect(log.requests).toBe(1);
  show('visible');
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log).toEqual({ requests: 2, grants: 2, releases: 0, open: 1 });
  release();
  expect(log).toEqual({ requests: 2, grants: 2, releases: 1, open: 0 });
});

test('a lock granted after the room screen went is given back at once', async () => {
  const { log } = fakeWakeLock();
  const release = wake.holdScreenWakeLock();
  release();
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log).toEqual({ requests: 1, grants: 1, releases: 1, open: 0 });
  show('visible');
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log.requests).toBe(1);
});

test('left and entered again while the first request is under way: the next stay holds its own lock', async () => {
  const { log } = fakeWakeLock();
  wake.holdScreenWakeLock()();
  const release = wake.holdScreenWakeLock();
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log).toEqual({ requests: 2, grants: 2, releases: 1, open: 1 });
  release();
  expect(log).toEqual({ requests: 2, grants: 2, releases: 2, open: 0 });
});

test('a refused request is asked again at the next visibility change', async () => {
  const { log } = fakeWakeLock({ refuse: true });
  const release = wake.holdScreenWakeLock();
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  show('visible');
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log).toEqual({ requests: 2, grants: 0, releases: 0, open: 0 });
  release();
});

test('a held lock is not asked for again, and after the hold nothing is asked', async () => {
  const { log } = fakeWakeLock();
  const release = wake.holdScreenWakeLock();
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  wake.requestScreenWakeLock(); // held: nothing more
  expect(log.requests).toBe(1);
  release();
  show('hidden');
  await vi.advanceTimersByTimeAsync(GRANT_MS);
  expect(log.requests).toBe(1);
});

test('without a wake-lock facility a hold does nothing and reports nothing', () => {
  const release = wake.holdScreenWakeLock();
  show('visible');
  expect(() => release()).not.toThrow();
});
