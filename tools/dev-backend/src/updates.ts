import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { errorReply, json, type Handler, type Reply } from './http.js';
import type { DevState } from './state.js';
import { texts } from './texts.js';

export const RUNNING_VERSION = '0.1.0';
export const MANIFEST_PATH = '/updates/latest.json';
export const FILES_PREFIX = '/updates/files/';

/** One plain file name: no directories, no hidden files. */
const FILE_NAME = /^[A-Za-z0-9_][A-Za-z0-9._-]*$/;

const CONTENT_TYPES: Record<string, string> = {
  '.json': 'application/json; charset=utf-8',
  '.sig': 'text/plain; charset=utf-8',
  '.minisig': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

async function readIfPresent(file: string): Promise<Buffer | null> {
  try {
    return await readFile(file);
  } catch (err) {
    const code = (err as NodeJS.ErrnoException).code;
    if (code === 'ENOENT' || code === 'ENOTDIR' || code === 'EISDIR') return null;
    throw err;
  }
}

/** The manifest that offers nothing newer than the running version. */
export function noUpdateManifest(state: DevState, startedAt: Date) {
  return {
    version: RUNNING_VERSION,
    notes: '',
    pub_date: startedAt.toISOString(),
    platforms: {
      'linux-x86_64': {
        url: `${state.origin}${FILES_PREFIX}zorvik-call-${RUNNING_VERSION}-linux-x86_64.tar.gz`,
        signature: '',
      },
    },
  };
}

/** GET /updates/latest.json: .dev/updates/latest.json as it is when present, else "no update". */
export function manifestHandler(state: DevState): Handler {
  const startedAt = new Date(state.now());
  return async () => {
    const file = await readIfPresent(path.join(state.options.updatesDir, 'latest.json'));
    if (!file) return json(200, noUpdateManifest(state, startedAt));
    return { status: 200, headers: [['Content-Type', CONTENT_TYPES['.json']!], ['Cache-Control', 'no-store']], body: file };
  };
}

/** GET /updates/files/NAME: a file straight inside the updates directory. */
export async function updateFile(state: DevState, pathname: string): Promise<Reply> {
  let name: string;
  try {
    name = decodeURIComponent(pathname.slice(FILES_PREFIX.length));
  } catch {
    return errorReply(404, texts.notFound);
  }
  if (!FILE_NAME.test(name)) return errorReply(404, texts.notFound);
  const file = await readIfPresent(path.join(state.options.updatesDir, name));
  if (!file) return errorReply(404, texts.notFound);
  const type = CONTENT_TYPES[path.extname(name).toLowerCase()] ?? 'application/octet-stream';
  return { status: 200, headers: [['Content-Type', type], ['Cache-Control', 'no-store']], body: file };
}
