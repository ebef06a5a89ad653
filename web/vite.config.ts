/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { VitePWA } from 'vite-plugin-pwa';
import { pwaOptions, type FontHosts } from './pwa.config';

// The web-font hosts are one build setting shared by index.html and the worker's font route.
function fontHostsFromEnv(): FontHosts {
  const hosts = {
    css: process.env.ZC_FONT_CSS_HOST || 'fonts.googleapis.com',
    files: process.env.ZC_FONT_FILE_HOST || 'fonts.gstatic.com',
  };
  for (const host of Object.values(hosts)) {
    if (!/^[A-Za-z0-9.-]+(:[0-9]+)?$/.test(host)) throw new Error(`invalid web-font host: ${host}`);
  }
  return hosts;
}

function fontHostsInHtml(fonts: FontHosts): Plugin {
  return {
    name: 'zc-font-hosts',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => html.replaceAll('__ZC_FONT_CSS_HOST__', fonts.css).replaceAll('__ZC_FONT_FILE_HOST__', fonts.files),
    },
  };
}

const fonts = fontHostsFromEnv();

export default defineConfig({
  plugins: [react(), fontHostsInHtml(fonts), VitePWA(pwaOptions(fonts))],
  build: {
    target: 'chrome102', // the Chromium of the desktop window's browser view
    outDir: '../ui',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
  },
});
