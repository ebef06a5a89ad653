// Debian's chromium driven by playwright-core (1.63.0: the last one that can also drive the
// desktop window's Chromium 102). Never a downloaded browser.
import { accessSync, constants } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { loopbackOnlyArg } from './hostRules.mjs';

export function chromiumPath() {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error('chromium is not on PATH (Debian package "chromium")');
}

/** The flags every browser of the tests runs with, then `extra`. */
export function chromiumArgs(extra = []) {
  const args = [
    '--headless=new',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-gpu',
    '--disable-quic',
    loopbackOnlyArg,
    ...extra,
  ];
  // Chromium refuses its sandbox as root (CI); users and non-root runs keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

/** A fresh headless browser; the caller closes it. */
export function launchChromium() {
  // headless: false keeps Playwright from adding its own --headless; ours is in the args.
  return chromium.launch({ executablePath: chromiumPath(), headless: false, args: chromiumArgs() });
}
