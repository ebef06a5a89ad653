// The whole stack for the browser tests: dev media server, dev backend, a loopback server in front
// of it (the real program when ZC_E2E_PROGRAM names it, else the Node stand-in) and Debian's Chromium.
import { readFileSync } from 'node:fs';
import { after, afterEach, before, beforeEach } from 'node:test';
import { startBackend, startMedia } from '@zorvik/testkit/devServers';
import { APP_ORIGIN, LOOPBACK_PORT } from '@zorvik/testkit/ports';
import { startServingProgram } from '@zorvik/testkit/program';
import { relayTo, startStandIn } from '@zorvik/testkit/standIn';
import { waitFor } from '@zorvik/testkit/wait';
import { backendControls } from './backend.mjs';
import { launchBrowser, openPage } from './browser.mjs';

/** The ports are fixed; another run on this machine may still hold one for a moment. */
const withPortRetry = (start) =>
  waitFor('the port to come free', async () => {
    try {
      return await start();
    } catch (error) {
      if (error?.code !== 'EADDRINUSE') throw error;
      return null;
    }
  }, { timeoutMs: 15_000, intervalMs: 250 });

export async function startStack() {
  // The room screen connects to a media server: the backend hands this one's address out.
  const media = await startMedia();
  process.env.ZC_DEV_MEDIA_URL = media.url;
  const closers = [() => media.close()];
  const close = async () => {
    for (const closer of closers.reverse()) await closer().catch(() => {});
  };
  try {
    const backend = await withPortRetry(startBackend);
    closers.push(() => backend.close());
    const program = process.env.ZC_E2E_PROGRAM;
    const front = program
      ? await startServingProgram(program)
      : await withPortRetry(() =>
        startStandIn({ port: LOOPBACK_PORT, backend: relayTo({ port: backend.port, ca: readFileSync(backend.caFile) }) }));
    closers.push(() => front.stop());
    const browser = await launchBrowser();
    closers.push(() => browser.close());
    return { backend, media, controls: backendControls(backend), browser, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/**
 * The hooks of a test file with a page of its own per test: one stack for the whole file, the
 * backend's test rules reset and a fresh page opened before each test, its context closed after.
 * `stack()` and `view()` are the stack and the running test's page.
 */
export function useStackPage() {
  let stack;
  let view;
  before(async () => {
    stack = await startStack();
  });
  after(async () => {
    await stack?.close();
  });
  beforeEach(async () => {
    await stack.controls.reset();
    view = await openPage(stack.browser);
  });
  afterEach(async () => {
    await view.context.close();
  });
  return { stack: () => stack, view: () => view };
}
