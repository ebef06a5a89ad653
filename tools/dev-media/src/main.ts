import { startDevMedia } from './index.js';

// Runs the development media server until SIGINT or SIGTERM; settings come from the ZC_DEV_* environment.
const media = await startDevMedia({ log: process.env.ZC_DEV_QUIET !== '1' });
const o = media.options;
process.stdout.write(
  `[dev-media] serving ${media.url} (key ${o.key}); backend ${o.backendOrigin ?? 'none'}\n`,
);

let closing = false;
for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    if (closing) return;
    closing = true;
    void media.close().then(() => process.exit(0));
  });
}
