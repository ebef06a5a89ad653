// Where the tests find the checkout's pieces: the built web client, the development certificates.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
/** The web client's build output, as the program compiles it in (ends with a separator). */
export const uiDir = path.join(repoRoot, 'ui/');
export const certDir = process.env.ZC_DEV_CERT_DIR || path.join(repoRoot, '.dev/certs');
