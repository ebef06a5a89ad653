import { chromium } from 'playwright-core';
import { chromiumArgs, chromiumPath } from '../support/browser.mjs';

/**
 * Debian's Chromium with fake devices. `audio` is a WAV file for the microphone (Chromium's own
 * beep when absent); `devices: false` leaves out the auto-accepted prompt, so camera and
 * microphone are refused.
 */
export function launchRoomBrowser({ audio, devices = true } = {}) {
  const extra = [
    '--use-fake-device-for-media-stream',
    // The media server listens on 127.0.0.1 only: WebRTC must offer loopback candidates too.
    '--allow-loopback-in-peer-connection',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (devices) extra.push('--use-fake-ui-for-media-stream', '--auto-accept-this-tab-capture');
  if (audio) extra.push(`--use-file-for-fake-audio-capture=${audio}`);
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: chromiumArgs(extra) });
}
