import { COLOR_PROPERTIES, defaultBrand, type BrandConfig } from './brandConfig';

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A link is usable only as an http(s) address; anything else keeps the built-in one. */
export function isWebLink(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  try {
    const { protocol } = new URL(value);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** The file's members over the defaults; colors and links are merged one level deep. */
export function mergeBrand(defaults: BrandConfig, file: Record<string, unknown>): BrandConfig {
  const merged: BrandConfig = { ...defaults, ...file } as BrandConfig;
  merged.colors = { ...defaults.colors, ...(isPlainObject(file.colors) ? file.colors : {}) };
  const links = { ...(defaults.links ?? {}) } as Record<string, unknown>;
  if (isPlainObject(file.links)) {
    for (const [name, value] of Object.entries(file.links)) {
      if (isWebLink(value)) links[name] = value;
    }
  }
  merged.links = links as unknown as BrandConfig['links'];
  return merged;
}

/**
 * Absolute, protocol-relative and data: addresses stay as they are; others are joined to
 * `base` and doubled slashes (not after ":") are reduced to one.
 */
export function resolveBrandUrl(url: string, base: string): string {
  if (typeof url !== 'string') throw new TypeError('brand address is not a text');
  if (/^(https?:)?\/\//.test(url) || url.startsWith('data:')) return url;
  const joined = base.endsWith('/') && url.startsWith('/') ? base + url.slice(1) : base + url;
  return joined.replace(/([^:])\/\//g, '$1/');
}

function resolveAddresses(brand: BrandConfig, base: string): BrandConfig {
  brand.logoUrl = resolveBrandUrl(brand.logoUrl, base);
  if (brand.faviconUrl) brand.faviconUrl = resolveBrandUrl(brand.faviconUrl, base);
  return brand;
}

/**
 * Reads branding/brand.json over the defaults; never rejects. The file and relative
 * addresses are resolved against the site root, so deep routes get the same brand.
 */
export async function loadBrand(base = '/'): Promise<BrandConfig> {
  try {
    const res = await fetch(base + 'branding/brand.json', { cache: 'no-cache' });
    if (res.ok) {
      const parsed: unknown = await res.json();
      if (isPlainObject(parsed)) return resolveAddresses(mergeBrand(defaultBrand, parsed), base);
    }
  } catch {
    // any failure gives the built-in brand
  }
  return resolveAddresses({ ...defaultBrand }, base);
}

/** Writes the colours into the root's custom properties and sets the title and page icon. */
export function applyBrand(brand: BrandConfig): void {
  const root = document.documentElement;
  const colors = (brand.colors ?? {}) as unknown as Record<string, unknown>;
  for (const [member, property] of COLOR_PROPERTIES) {
    const value = colors[member];
    if (value) root.style.setProperty(property, String(value));
  }
  if (brand.productName) document.title = brand.productName;
  const icon = brand.faviconUrl ?? brand.logoUrl;
  if (icon) {
    let link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.href = icon;
  }
}
