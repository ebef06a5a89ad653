import { startDevBackend } from './index.js';

// Runs the dev backend until SIGINT or SIGTERM; settings come from the ZC_DEV_* environment variables.
const backend = await startDevBackend({ log: process.env.ZC_DEV_QUIET !== '1' });
const o = backend.options;
process.stdout.write(
  [
    `[dev-backend] listening on ${backend.origin} (127.0.0.1:${backend.port})`,
    `[dev-backend] events ${backend.eventsUrl}, app origin ${o.appOrigin}, media ${o.mediaUrl}`,
    `[dev-backend] certificates ${o.certDir}, updates ${o.updatesDir}`,
    '',
  ].join('\n'),
);

let closing = false;
for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    if (closing) return;
    closing = true;
    void backend.close().then(() => process.exit(0));
  });
}
