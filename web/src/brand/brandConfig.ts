// The brand record and its built-in defaults (the same values as branding/brand.json).

export interface BrandColors {
  primary: string;
  primaryHover: string;
  primaryPressed: string;
  onPrimary: string;
  background: string;
  surface: string;
  surfaceHover: string;
  border: string;
  text: string;
  textMuted: string;
  success: string;
  danger: string;
  warning: string;
}

export interface BrandLinks {
  privacy: string;
  support: string;
  home: string;
}

export interface BrandConfig {
  productName: string;
  tagline?: string | null;
  logoUrl: string;
  faviconUrl?: string | null;
  colors: BrandColors;
  links: BrandLinks;
  [member: string]: unknown;
}

/** The maker's web site, named by the default links. */
export const MAKER_SITE = 'https://zorvik.ru';

export const defaultBrand: BrandConfig = {
  productName: 'Zorvik Call',
  tagline: 'Видеоконференции Zorvik',
  logoUrl: 'branding/logo.png',
  faviconUrl: 'branding/logo.png',
  colors: {
    primary: '#ffd700',
    primaryHover: '#ffed4a',
    primaryPressed: '#e6c200',
    onPrimary: '#0d0a0b',
    background: '#0d0a0b',
    surface: '#171415',
    surfaceHover: '#1c1918',
    border: '#2f2a2b',
    text: '#ebe3e7',
    textMuted: '#8a7f83',
    success: '#3fb950',
    danger: '#f85149',
    warning: '#d29922',
  },
  links: {
    privacy: `${MAKER_SITE}/faq`,
    support: `${MAKER_SITE}/faq`,
    home: `${MAKER_SITE}/`,
  },
};

/** The custom property that each colour sets, in the order they are applied. */
export const COLOR_PROPERTIES: readonly (readonly [keyof BrandColors, string])[] = [
  ['primary', '--zc-primary'],
  ['primaryHover', '--zc-primary-hover'],
  ['primaryPressed', '--zc-primary-pressed'],
  ['onPrimary', '--zc-on-primary'],
  ['background', '--zc-bg'],
  ['surface', '--zc-surface'],
  ['surfaceHover', '--zc-surface-hover'],
  ['border', '--zc-border'],
  ['text', '--zc-text'],
  ['textMuted', '--zc-text-muted'],
  ['success', '--zc-success'],
  ['danger', '--zc-danger'],
  ['warning', '--zc-warning'],
];
