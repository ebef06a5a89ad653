import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));
export const uiDir = path.join(repoRoot, 'ui');
export const certDir = process.env.ZC_DEV_CERT_DIR || path.join(repoRoot, '.dev/certs');

// The test flavour's fixed ports: the program is compiled against them (scripts/test.sh says which).
export const BACKEND_PORT = Number(process.env.ZC_TEST_BACKEND_PORT || 47931);
export const LOOPBACK_PORT = Number(process.env.ZC_TEST_LOOPBACK_PORT || 47921);
export const APP_ORIGIN = `http://127.0.0.1:${LOOPBACK_PORT}`;
export const BACKEND_ORIGIN = `https://localhost:${BACKEND_PORT}`;
