// The committed brand files and icons: formats, sizes and the one intended duplicate.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { readFileSync } from 'node:fs';
import { icoSizes, pngCornerAlpha, pngInfo, webpInfo } from './support/images.mjs';
import { readTree } from '@zorvik/testkit/standIn';

const publicDir = new URL('../public/', import.meta.url);
const shellIcons = new URL('../../shell/icons/', import.meta.url);
const read = (base, relative) => readFileSync(new URL(relative, base));

describe('web client pictures', () => {
  const pngs = [
    ['branding/logo.png', 256, 'rgba'],
    ['icons/apple-touch-icon.png', 180, 'rgb'],
    ['icons/favicon-32.png', 32, 'rgba'],
    ...[48, 72, 96, 128, 144, 192, 384, 512].map((size) => [`icons/icon-${size}.png`, size, 'rgba']),
    ['icons/maskable-192.png', 192, 'rgba'],
    ['icons/maskable-512.png', 512, 'rgba'],
    ['icons/screenshot-wide-base.png', 512, 'rgba'],
  ];
  for (const [file, size, color] of pngs) {
    test(`${file} is a ${size}x${size} ${color} PNG`, () => {
      assert.deepEqual(pngInfo(read(publicDir, file)), { width: size, height: size, color });
    });
  }

  test('branding/logo.webp is 256x256, lossless, with alpha', () => {
    assert.deepEqual(webpInfo(read(publicDir, 'branding/logo.webp')), { width: 256, height: 256, lossless: true, alpha: true });
  });

  test('branding/fade-arc.webp is 1200x600 with alpha', () => {
    const info = webpInfo(read(publicDir, 'branding/fade-arc.webp'));
    assert.deepEqual({ width: info.width, height: info.height, alpha: info.alpha }, { width: 1200, height: 600, alpha: true });
  });

  // The launcher cuts maskable icons itself, so they fill the square; the others are rounded tiles.
  for (const [file, alpha] of [['icons/maskable-192.png', 255], ['icons/maskable-512.png', 255],
    ['icons/icon-192.png', 0], ['icons/icon-512.png', 0], ['branding/logo.png', 0]]) {
    test(`${file} has a corner alpha of ${alpha}`, () => {
      assert.equal(pngCornerAlpha(read(publicDir, file)), alpha);
    });
  }

  test('only icon-512.png and screenshot-wide-base.png share their bytes', async () => {
    const files = await readTree(publicDir.pathname);
    const byContent = new Map();
    for (const [name, bytes] of files) {
      const key = bytes.toString('base64');
      byContent.set(key, [...(byContent.get(key) ?? []), name]);
    }
    const shared = [...byContent.values()].filter((names) => names.length > 1).map((names) => names.sort());
    assert.deepEqual(shared, [['icons/icon-512.png', 'icons/screenshot-wide-base.png']]);
  });
});

describe('brand file', () => {
  test('branding/brand.json holds the default brand record, two-space indented with a final line feed', () => {
    const text = read(publicDir, 'branding/brand.json').toString('utf8');
    const brand = JSON.parse(text);
    assert.equal(text, `${JSON.stringify(brand, null, 2)}\n`);
    assert.deepEqual(Object.keys(brand), ['productName', 'tagline', 'logoUrl', 'faviconUrl', 'colors', 'links']);
    assert.equal(brand.productName, 'Zorvik Call');
    assert.equal(brand.tagline, 'Видеоконференции Zorvik');
    assert.equal(brand.logoUrl, 'branding/logo.png');
    assert.equal(brand.faviconUrl, 'branding/logo.png');
    assert.deepEqual(Object.entries(brand.colors), [
      ['primary', '#ffd700'], ['primaryHover', '#ffed4a'], ['primaryPressed', '#e6c200'],
      ['onPrimary', '#0d0a0b'], ['background', '#0d0a0b'], ['surface', '#171415'],
      ['surfaceHover', '#1c1918'], ['border', '#2f2a2b'], ['text', '#ebe3e7'],
      ['textMuted', '#8a7f83'], ['success', '#3fb950'], ['danger', '#f85149'], ['warning', '#d29922'],
    ]);
    assert.deepEqual(Object.keys(brand.links), ['privacy', 'support', 'home']);
    const home = new URL(brand.links.home);
    assert.equal(home.protocol, 'https:');
    assert.equal(home.pathname, '/');
    assert.equal(brand.links.privacy, `${home.origin}/faq`);
    assert.equal(brand.links.support, `${home.origin}/faq`);
  });
});

describe('desktop shell icons', () => {
  for (const [file, size] of [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256],
    ...[16, 32, 48, 64, 128].map((s) => [`group/icon-${s}.png`, s])]) {
    test(`${file} is a ${size}x${size} RGBA PNG`, () => {
      assert.deepEqual(pngInfo(read(shellIcons, file)), { width: size, height: size, color: 'rgba' });
    });
  }

  test('icon.ico holds the 16, 32, 48, 64 and 128 pixel images', () => {
    assert.deepEqual(icoSizes(read(shellIcons, 'icon.ico')), [[16, 16], [32, 32], [48, 48], [64, 64], [128, 128]]);
  });
});
