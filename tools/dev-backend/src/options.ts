import path from 'node:path';
import { fileURLToPath } from 'node:url';

/** What one dev backend serves; every field has an environment variable and a default. */
export interface DevBackendOptions {
  /** TCP port on 127.0.0.1; 0 picks a free one. */
  port: number;
  /** Directory with server.pem, server-key.pem and ca.pem (made by scripts/make-dev-certs.sh). */
  certDir: string;
  /** Directory whose latest.json and files are served under /updates/. */
  updatesDir: string;
  /** Host name put into this backend's own origin (the certificate covers localhost and 127.0.0.1). */
  publicHost: string;
  /** The desktop program's loopback origin, where the identity provider sends the browser back. */
  appOrigin: string;
  /** Media server address handed out as serverUrl. */
  mediaUrl: string;
  /** LiveKit API key and secret that sign the access tokens. */
  lkKey: string;
  lkSecret: string;
  /** Length of a conference started by a guest. */
  guestTtlMinutes: number;
  /** One line per request on standard output. */
  log: boolean;
}

/** The repository root: this file lives in tools/dev-backend/{src,dist}/. */
export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));

export const DEFAULT_PORT = 47830;
export const DEFAULT_APP_ORIGIN = 'http://127.0.0.1:47821';
export const DEFAULT_MEDIA_URL = 'ws://127.0.0.1:7880';
export const DEFAULT_LK_KEY = 'devkey';
export const DEFAULT_LK_SECRET = 'devsecret-devsecret-devsecret-devsecret';

type Env = Record<string, string | undefined>;

function envText(env: Env, name: string): string | undefined {
  const value = env[name];
  return value === undefined || value === '' ? undefined : value;
}

function parseWhole(name: string, text: string, min: number, max: number): number {
  const value = Number(text);
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new Error(`${name}: expected a whole number from ${min} to ${max}, got "${text}"`);
  }
  return value;
}

function parseOrigin(name: string, text: string, schemes: string[]): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`${name}: not a URL: "${text}"`);
  }
  if (!schemes.includes(url.protocol)) {
    throw new Error(`${name}: expected ${schemes.join(' or ')} URL, got "${text}"`);
  }
  return text;
}

/** Explicit options win over the environment, which wins over the defaults. */
export function resolveOptions(given: Partial<DevBackendOptions> = {}, env: Env = process.env): DevBackendOptions {
  const fromRoot = (p: string) => path.resolve(repoRoot, p);
  const portText = envText(env, 'ZC_DEV_BACKEND_PORT');
  const ttlText = envText(env, 'ZC_DEV_GUEST_TTL_MINUTES');
  const appOrigin = given.appOrigin ?? envText(env, 'ZC_DEV_APP_ORIGIN') ?? DEFAULT_APP_ORIGIN;
  const mediaUrl = given.mediaUrl ?? envText(env, 'ZC_DEV_MEDIA_URL') ?? DEFAULT_MEDIA_URL;
  const options: DevBackendOptions = {
    port: given.port ?? (portText ? parseWhole('ZC_DEV_BACKEND_PORT', portText, 0, 65535) : DEFAULT_PORT),
    certDir: given.certDir ?? fromRoot(envText(env, 'ZC_DEV_CERT_DIR') ?? '.dev/certs'),
    updatesDir: given.updatesDir ?? fromRoot(envText(env, 'ZC_DEV_UPDATES_DIR') ?? '.dev/updates'),
    publicHost: given.publicHost ?? envText(env, 'ZC_DEV_PUBLIC_HOST') ?? 'localhost',
    appOrigin: parseOrigin('app origin', appOrigin, ['http:', 'https:']).replace(/\/+$/, ''),
    mediaUrl: parseOrigin('media URL', mediaUrl, ['ws:', 'wss:', 'http:', 'https:']),
    lkKey: given.lkKey ?? envText(env, 'ZC_DEV_LK_KEY') ?? DEFAULT_LK_KEY,
    lkSecret: given.lkSecret ?? envText(env, 'ZC_DEV_LK_SECRET') ?? DEFAULT_LK_SECRET,
    guestTtlMinutes:
      given.guestTtlMinutes ?? (ttlText ? parseWhole('ZC_DEV_GUEST_TTL_MINUTES', ttlText, 1, 24 * 60) : 30),
    log: given.log ?? false,
  };
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    throw new Error(`port: expected a whole number from 0 to 65535, got ${options.port}`);
  }
  if (options.lkSecret.length < 32) {
    throw new Error('LiveKit API secret: at least 32 characters are needed');
  }
  return options;
}
