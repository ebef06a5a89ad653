import { afterEach, describe, expect, test, vi } from 'vitest';
import { applyBrand, loadBrand, mergeBrand, resolveBrandUrl } from './brand';
import { defaultBrand, type BrandConfig } from './brandConfig';
import storedBrand from '../../public/branding/brand.json';

afterEach(() => vi.unstubAllGlobals());

describe('defaultBrand', () => {
  test('equals the stored branding/brand.json, key for key and in order', () => {
    expect(JSON.stringify(defaultBrand)).toBe(JSON.stringify(storedBrand));
  });

  test('holds the built-in values', () => {
    expect(defaultBrand).toMatchObject({
      productName: 'Zorvik Call',
      tagline: 'Видеоконференции Zorvik',
      logoUrl: 'branding/logo.png',
      faviconUrl: 'branding/logo.png',
    });
    expect(Object.values(defaultBrand.colors)).toEqual([
      '#ffd700', '#ffed4a', '#e6c200', '#0d0a0b', '#0d0a0b', '#171415', '#1c1918',
      '#2f2a2b', '#ebe3e7', '#8a7f83', '#3fb950', '#f85149', '#d29922',
    ]);
    expect(defaultBrand.links.home).toMatch(/^https:\/\/[^/]+\/$/);
    expect(defaultBrand.links.privacy).toBe(defaultBrand.links.home + 'faq');
    expect(defaultBrand.links.support).toBe(defaultBrand.links.home + 'faq');
  });
});

describe('mergeBrand', () => {
  test('a file with only colors.primary changes only that colour', () => {
    const merged = mergeBrand(defaultBrand, { colors: { primary: '#00ff00' } });
    expect(merged).toEqual({ ...defaultBrand, colors: { ...defaultBrand.colors, primary: '#00ff00' } });
  });

  test.each([{ colors: null }, { colors: undefined }, { colors: 'red' }])('colors $colors keeps every default colour', (file) =>
    expect(mergeBrand(defaultBrand, file).colors).toEqual(defaultBrand.colors));

  test('top-level members replace the defaults whatever their value; extra members come along', () => {
    const merged = mergeBrand(defaultBrand, { productName: '', tagline: null, faviconUrl: '', extra: 1 });
    expect(merged).toMatchObject({ productName: '', tagline: null, faviconUrl: '', extra: 1, logoUrl: 'branding/logo.png' });
  });

  test.each([
    { title: 'an https link is taken', home: 'https://example.org/x', expected: 'https://example.org/x' },
    { title: 'an http link is taken', home: 'http://example.org/', expected: 'http://example.org/' },
    { title: 'a javascript: link keeps the default', home: 'javascript:alert(1)', expected: defaultBrand.links.home },
    { title: 'a relative link keeps the default', home: '/about', expected: defaultBrand.links.home },
    { title: 'an empty link keeps the default', home: '', expected: defaultBrand.links.home },
    { title: 'a number keeps the default', home: 5, expected: defaultBrand.links.home },
  ])('$title', ({ home, expected }) => {
    const merged = mergeBrand(defaultBrand, { links: { home } });
    expect(merged.links).toEqual({ ...defaultBrand.links, home: expected });
  });

  test('links null keeps the default links; the defaults are not changed', () => {
    expect(mergeBrand(defaultBrand, { links: null }).links).toEqual(defaultBrand.links);
    mergeBrand(defaultBrand, { colors: { primary: 'x' }, links: { home: 'https://a.b/' } });
    expect(defaultBrand.colors.primary).toBe('#ffd700');
    expect(defaultBrand.links.home).not.toBe('https://a.b/');
  });
});

describe('resolveBrandUrl', () => {
  test.each([
    { url: 'branding//logo.png', base: '', resolved: 'branding/logo.png' },
    { url: 'branding/logo.png', base: '', resolved: 'branding/logo.png' },
    { url: 'branding/logo.png', base: '/', resolved: '/branding/logo.png' },
    { url: '/branding/logo.png', base: '/', resolved: '/branding/logo.png' },
    { url: 'a//b//c', base: '/', resolved: '/a/b/c' },
    { url: 'https://cdn.example//logo.png', base: '/', resolved: 'https://cdn.example//logo.png' },
    { url: 'http://cdn.example/logo.png', base: '/', resolved: 'http://cdn.example/logo.png' },
    { url: '//cdn.example//logo.png', base: '/', resolved: '//cdn.example//logo.png' },
    { url: 'data:image/png;base64,AA//BB', base: '/', resolved: 'data:image/png;base64,AA//BB' },
    { url: 'HTTPS://cdn.example/x', base: '/', resolved: '/HTTPS://cdn.example/x' },
    { url: 'logo.png', base: 'https://cdn.example/b/', resolved: 'https://cdn.example/b/logo.png' },
  ])('$url on $base -> $resolved', ({ url, base, resolved }) => expect(resolveBrandUrl(url, base)).toBe(resolved));

  test('a non-text address throws', () => expect(() => resolveBrandUrl(5 as unknown as string, '/')).toThrow());
});

describe('loadBrand', () => {
  const resolvedDefaults = { ...defaultBrand, logoUrl: '/branding/logo.png', faviconUrl: '/branding/logo.png' };
  test.each([
    { title: '404', status: 404, body: '' },
    { title: 'not JSON', status: 200, body: '<html>' },
    { title: 'logoUrl null', status: 200, body: JSON.stringify({ logoUrl: null, productName: 'X' }) },
    { title: 'logoUrl a number', status: 200, body: JSON.stringify({ logoUrl: 5, productName: 'X' }) },
    { title: 'faviconUrl a number', status: 200, body: JSON.stringify({ faviconUrl: 7, productName: 'X' }) },
  ])('$title gives the defaults', async ({ status, body }) => {
    vi.stubGlobal('fetch', async () => new Response(body, { status }));
    expect(await loadBrand()).toEqual(resolvedDefaults);
  });

  test('asks the site root with revalidation and merges the file', async () => {
    const calls: [string, RequestInit][] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      calls.push([url, init]);
      return new Response(JSON.stringify({ productName: 'Acme', faviconUrl: null, logoUrl: 'img//acme.png' }));
    });
    const brand = await loadBrand();
    expect(calls).toEqual([['/branding/brand.json', { cache: 'no-cache' }]]);
    expect(brand).toMatchObject({ productName: 'Acme', faviconUrl: null, logoUrl: '/img/acme.png' });
  });

  test('a network failure gives the defaults', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await loadBrand()).toEqual(resolvedDefaults);
  });
});

describe('applyBrand', () => {
  const brandWith = (change: Partial<BrandConfig>): BrandConfig => ({ ...defaultBrand, ...change });

  test('sets colours inline, the title and the icon; empty values leave things as they were', () => {
    document.head.innerHTML = '<link rel="icon" type="image/png" href="/icons/favicon-32.png">';
    document.title = 'Zorvik Call';
    applyBrand(brandWith({ productName: 'Acme', faviconUrl: '/i.png', colors: { ...defaultBrand.colors, primary: '#123456', warning: '' } }));
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--zc-primary')).toBe('#123456');
    expect(style.getPropertyValue('--zc-danger')).toBe('#f85149');
    expect(style.getPropertyValue('--zc-warning')).toBe('');
    expect(document.title).toBe('Acme');
    expect(document.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/i.png');

    applyBrand(brandWith({ productName: '', faviconUrl: '' }));
    expect(document.title).toBe('Acme');
    expect(document.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/i.png');

    applyBrand(brandWith({ faviconUrl: null, logoUrl: '/logo.png' }));
    expect(document.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/logo.png');
  });

  test('creates the icon link when the page has none', () => {
    document.head.innerHTML = '';
    applyBrand(defaultBrand);
    const links = document.head.querySelectorAll('link[rel="icon"]');
    expect(links).toHaveLength(1);
    expect(links[0].getAttribute('href')).toBe('branding/logo.png');
  });
});
