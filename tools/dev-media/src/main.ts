import { startDevMedia } from './index.js';

// Runs the development media server until SIGINT or SIGTERM; settings come from the ZC_DEV_* environment.
const media = await startDevMedia({ log: process.env.ZC_DEV_QUIET !== '1' });
const o = media.options;
process.stdout.write(
  `[dev-media] serving ${media.url} (key ${o.key}); backend ${o.backendOrigin ?? 'none'}\n`,
);

// A peer connection's failure deep in werift must not end the server for everyone else.
process.on('unhandledRejection', (reason) => process.stderr.write(`[dev-media] ${String(reason)}\n`));
process.on('uncaughtException', (err) => process.stderr.write(`[dev-media] ${err.stack ?? String(err)}\n`));

let closing = false;
for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    if (closing) return;
    closing = true;
    void media.close().then(() => process.exit(0));
  });
}
