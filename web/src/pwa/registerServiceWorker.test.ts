import { afterEach, describe, expect, test, vi } from 'vitest';

const registerSW = vi.hoisted(() => vi.fn());
vi.mock('virtual:pwa-register', () => ({ registerSW }));

import { registerServiceWorker } from './registerServiceWorker';

function offerServiceWorkers() {
  Object.defineProperty(navigator, 'serviceWorker', { value: {}, configurable: true });
}

afterEach(() => {
  Reflect.deleteProperty(navigator, 'serviceWorker');
  registerSW.mockReset();
  vi.restoreAllMocks();
});

describe('registerServiceWorker', () => {
  test('does nothing where the browser offers no service workers', () => {
    expect('serviceWorker' in navigator).toBe(false);
    registerServiceWorker();
    expect(registerSW).not.toHaveBeenCalled();
  });

  test('registers at once and warns when the registration fails', () => {
    offerServiceWorkers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    registerServiceWorker();
    expect(registerSW).toHaveBeenCalledTimes(1);
    const [options] = registerSW.mock.calls[0];
    expect(options.immediate).toBe(true);
    expect(warn).not.toHaveBeenCalled();
    const failure = new Error('script failed');
    options.onRegisterError(failure);
    expect(warn).toHaveBeenCalledWith('[PWA] не удалось зарегистрировать service worker:', failure);
  });

  test('warns and goes on when starting the registration throws', () => {
    offerServiceWorkers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failure = new TypeError('registerSW is not a function');
    registerSW.mockImplementation(() => {
      throw failure;
    });
    expect(() => registerServiceWorker()).not.toThrow();
    expect(warn).toHaveBeenCalledWith('[PWA] registerSW недоступен:', failure);
  });
});
