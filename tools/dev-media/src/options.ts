import path from 'node:path';
import { fileURLToPath } from 'node:url';

/** What one development media server serves; every field has an environment variable and a default. */
export interface DevMediaOptions {
  /** TCP port on 127.0.0.1 for signalling and the controls; 0 picks a free one. */
  port: number;
  /** LiveKit API key and secret the access tokens are signed with. */
  key: string;
  secret: string;
  /** The development backend told about joins and leaves (https://localhost:PORT); none: nobody is told. */
  backendOrigin: string | null;
  /** The CA that signed the backend's certificate. */
  caFile: string;
  /** One line per join, leave and failure on standard output. */
  log: boolean;
}

/** The repository root: this file lives in tools/dev-media/{src,dist}/. */
export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));

export const DEFAULT_PORT = 7880;
export const DEFAULT_KEY = 'devkey';
export const DEFAULT_SECRET = 'devsecret-devsecret-devsecret-devsecret';
export const DEFAULT_BACKEND_ORIGIN = 'https://localhost:47830';

type Env = Record<string, string | undefined>;

function envText(env: Env, name: string): string | undefined {
  const value = env[name];
  return value === undefined || value === '' ? undefined : value;
}

function parsePort(text: string): number {
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0 || value > 65535) {
    throw new Error(`ZC_DEV_MEDIA_PORT: expected a whole number from 0 to 65535, got "${text}"`);
  }
  return value;
}

function parseBackend(text: string): string | null {
  if (text === 'none') return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`backend origin: not a URL: "${text}"`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`backend origin: expected an https URL, got "${text}"`);
  }
  return url.origin;
}

/**
 * Explicit options win over the environment, which wins over the defaults. The key pair is the
 * development backend's (ZC_DEV_LK_KEY / ZC_DEV_LK_SECRET), so its tokens are good here.
 */
export function resolveOptions(given: Partial<DevMediaOptions> = {}, env: Env = process.env): DevMediaOptions {
  const portText = envText(env, 'ZC_DEV_MEDIA_PORT');
  const backendText = envText(env, 'ZC_DEV_BACKEND_ORIGIN');
  const options: DevMediaOptions = {
    port: given.port ?? (portText ? parsePort(portText) : DEFAULT_PORT),
    key: given.key ?? envText(env, 'ZC_DEV_LK_KEY') ?? DEFAULT_KEY,
    secret: given.secret ?? envText(env, 'ZC_DEV_LK_SECRET') ?? DEFAULT_SECRET,
    backendOrigin:
      given.backendOrigin !== undefined
        ? given.backendOrigin === null
          ? null
          : parseBackend(given.backendOrigin)
        : parseBackend(backendText ?? DEFAULT_BACKEND_ORIGIN),
    caFile:
      given.caFile ?? path.resolve(repoRoot, envText(env, 'ZC_DEV_CERT_DIR') ?? '.dev/certs', 'ca.pem'),
    log: given.log ?? false,
  };
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    throw new Error(`port: expected a whole number from 0 to 65535, got ${options.port}`);
  }
  if (options.secret.length < 32) throw new Error('LiveKit API secret: at least 32 characters are needed');
  return options;
}
