// Debian's chromium, never a downloaded browser, with the flags every browser of the tests runs
// with. Each suite launches it with its own playwright-core (1.63.0: the last one that can also
// drive the desktop window's Chromium 102), from the options made here.
import { accessSync, constants } from 'node:fs';
import path from 'node:path';

// Tests reach only this machine: other host names (the page's web-font service) fail at once,
// without a DNS query leaving it.
const RULES = 'MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost';

/** One argument of a launched Chromium. */
export const loopbackOnlyArg = `--host-resolver-rules=${RULES}`;

/** The same within QTWEBENGINE_CHROMIUM_FLAGS, which the program's browser view splits at spaces. */
export const loopbackOnlyFlag = `--host-resolver-rules="${RULES}"`;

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

/**
 * playwright-core's launch options for Debian's Chromium with the tests' flags and `extra`.
 * `headless: false` keeps playwright from adding a --headless of its own; ours is in the flags.
 */
export function launchOptions({ extra = [], headless = true } = {}) {
  return { executablePath: chromiumPath(), headless, args: chromiumArgs(extra) };
}

/**
 * The flags of a call participant's browser: fake devices, `audio` a WAV file for the microphone
 * (Chromium's own beep when absent); `devices: false` leaves out the auto-accepted prompt, so camera
 * and microphone are refused.
 */
export function participantFlags({ audio, devices = true } = {}) {
  const flags = [
    '--use-fake-device-for-media-stream',
    // The media server listens on 127.0.0.1 only: WebRTC must offer loopback candidates too.
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (devices) flags.push('--use-fake-ui-for-media-stream', '--auto-accept-this-tab-capture');
  if (audio) flags.push(`--use-file-for-fake-audio-capture=${audio}`);
  return flags;
}
