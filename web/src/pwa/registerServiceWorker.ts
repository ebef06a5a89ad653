import { registerSW } from 'virtual:pwa-register';

// The page works the same without a worker, so failures only leave a console warning.
export function registerServiceWorker(): void {
  if (!('serviceWorker' in navigator)) return;
  try {
    registerSW({
      immediate: true,
      onRegisterError(error: unknown) {
        console.warn('[PWA] не удалось зарегистрировать service worker:', error);
      },
    });
  } catch (error) {
    console.warn('[PWA] registerSW недоступен:', error);
  }
}
