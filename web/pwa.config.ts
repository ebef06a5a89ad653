import type { VitePWAOptions } from 'vite-plugin-pwa';

export interface FontHosts {
  css: string; // the web-font service's stylesheet host
  files: string; // its font-file host
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const year = 365 * 24 * 60 * 60;

const manifest: VitePWAOptions['manifest'] = {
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
    ...[48, 72, 96, 128, 144].map((size) => ({ src: `icons/icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' })),
    ...[192, 384, 512].map((size) => ({ src: `icons/icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any' })),
    ...[192, 512].map((size) => ({ src: `icons/maskable-${size}.png`, sizes: `${size}x${size}`, type: 'image/png', purpose: 'maskable' })),
  ],
  shortcuts: [
    {
      name: 'Создать конференцию',
      short_name: 'Создать',
      url: '/?action=new',
      icons: [{ src: 'icons/icon-192.png', sizes: '192x192' }],
    },
  ],
};

// Service worker, manifest and registration settings of the installable app.
export function pwaOptions(fonts: FontHosts): Partial<VitePWAOptions> {
  const fontHostPattern = `(${escapeRegExp(fonts.css)}|${escapeRegExp(fonts.files)})`;
  return {
    registerType: 'autoUpdate', // skipWaiting + clientsClaim, reload open pages on update
    injectRegister: false, // the bundle registers through virtual:pwa-register
    strategies: 'generateSW',
    filename: 'sw.js',
    manifestFilename: 'manifest.webmanifest',
    manifest,
    includeAssets: ['icons/favicon-32.png', 'icons/apple-touch-icon.png', 'branding/logo.png', 'branding/logo.webp'],
    workbox: {
      globPatterns: ['**/*.{js,css,html,png,webp}'],
      // brand.json must stay fresh; it has its own network-first route
      globIgnores: ['**/node_modules/**', 'branding/brand.json'],
      skipWaiting: true,
      clientsClaim: true,
      cleanupOutdatedCaches: true,
      inlineWorkboxRuntime: false,
      sourcemap: false,
      navigateFallback: 'index.html',
      navigateFallbackDenylist: [/^\/api\//, /^\/rtc\//, /^\/branding\//],
      runtimeCaching: [
        { urlPattern: /\/api\//i, method: 'GET', handler: 'NetworkOnly' },
        {
          urlPattern: /\/branding\//i,
          method: 'GET',
          handler: 'NetworkFirst',
          options: {
            cacheName: 'zc-branding',
            networkTimeoutSeconds: 3,
            expiration: { maxEntries: 20, maxAgeSeconds: 24 * 60 * 60 },
            cacheableResponse: { statuses: [0, 200] },
          },
        },
        {
          urlPattern: new RegExp(`^https://${fontHostPattern}/.*`, 'i'),
          method: 'GET',
          handler: 'StaleWhileRevalidate',
          options: {
            cacheName: 'zc-fonts',
            expiration: { maxEntries: 20, maxAgeSeconds: year },
            cacheableResponse: { statuses: [0, 200] },
          },
        },
        {
          urlPattern: /\/icons\/.*\.png$/i,
          method: 'GET',
          handler: 'CacheFirst',
          options: {
            cacheName: 'zc-icons',
            expiration: { maxEntries: 40, maxAgeSeconds: year },
            cacheableResponse: { statuses: [200] },
          },
        },
      ],
    },
  };
}
