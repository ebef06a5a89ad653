// Waiting for a signal: a probe asked again and again until its answer will do.
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Asks `probe` every `intervalMs` until `accept` takes its answer (by default: any truthy answer)
 * and returns that answer; after `timeoutMs` fails naming `what` and the last answer.
 */
export async function waitFor(what, probe, { timeoutMs = 15_000, intervalMs = 100, accept = Boolean } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (accept(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last: ${JSON.stringify(value)}`);
    await sleep(intervalMs);
  }
}
