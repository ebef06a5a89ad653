import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const chromiumPath = () => execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

const BASE = [
  '--headless=new',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-gpu',
  '--disable-quic',
  '--use-fake-device-for-media-stream',
  // The media server listens on 127.0.0.1 only: WebRTC must offer loopback candidates too.
  '--allow-loopback-in-peer-connection',
  '--autoplay-policy=no-user-gesture-required',
  // Nothing but this machine is ever resolved (the page names a public web-font host).
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
];

/**
 * Debian's Chromium with fake devices. `audio` is a WAV file for the microphone (Chromium's own
 * beep when absent); `devices: false` leaves out the auto-accepted prompt, so camera and
 * microphone are refused.
 */
export function launchRoomBrowser({ audio, devices = true } = {}) {
  const args = [...BASE];
  if (devices) args.push('--use-fake-ui-for-media-stream', '--auto-accept-this-tab-capture');
  if (audio) args.push(`--use-file-for-fake-audio-capture=${audio}`);
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}
