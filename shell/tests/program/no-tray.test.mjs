// The window on a desktop without a tray host (a bare window manager, GNOME without an indicator
// extension): closing minimizes it, so it stays reachable; a tray host that comes later gets the
// icon, and from then on closing hides the window to it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { makeHome, startProgram, waitForHealth } from '#testkit/program';
import { waitFor } from '#testkit/wait';
import { logTexts, startBus, startDisplay, xdotool } from './support/harness.mjs';
import { isTrayIcon, trayControls } from './support/tray.mjs';

const noTrayLine = '[tray] области уведомлений нет: окно при закрытии сворачивается';

let display;
let bus;
let x, programWindows, mainWindow, trayIcon;
before(async () => {
  display = await startDisplay({ tray: false });
  bus = await startBus();
  ({ x, programWindows, mainWindow, trayIcon } = trayControls(display));
});
after(async () => { await bus?.stop(); await display?.stop(); });

const xid = (id) => String(parseInt(id, 16));
const minimized = (id) => x('xprop', '-id', id, '_NET_WM_STATE').includes('_NET_WM_STATE_HIDDEN');
// The windows the window manager offers in task bars and window lists.
const listed = (id) => (x('xprop', '-root', '_NET_CLIENT_LIST').match(/0x[0-9a-f]+/g) ?? [])
  .some((w) => parseInt(w, 16) === parseInt(id, 16));

function closeWithAltF4(id) {
  xdotool(display, 'windowactivate', '--sync', xid(id));
  xdotool(display, 'key', 'alt+F4');
}

test('without a tray closing minimizes the window; a tray that comes later gets the icon and closing hides', async (t) => {
  const h = makeHome();
  const app = startProgram({ home: h.home, display, bus });
  t.after(async () => { await app.stop(); h.remove(); });
  await waitForHealth();
  const win = await waitFor('the window', mainWindow);
  await waitFor('the no-tray line', () => logTexts(h.home).includes(noTrayLine));
  assert.equal(programWindows().some((w) => isTrayIcon(w) && w.viewable), false, 'no icon without a tray');

  closeWithAltF4(win.id);
  await waitFor('the window minimized', () => minimized(win.id) && !mainWindow());
  assert.ok(listed(win.id), 'still in the task bar');
  assert.equal(app.child.exitCode, null, 'the process goes on');

  // Reachable: activated from the task bar, it comes back.
  xdotool(display, 'windowactivate', '--sync', xid(win.id));
  await waitFor('the window restored', () => mainWindow() && !minimized(win.id));

  display.startTray();
  await trayIcon();
  closeWithAltF4(win.id);
  await waitFor('the window hidden', () => !mainWindow() && !listed(win.id));
  assert.equal(minimized(win.id), false);
  assert.equal(app.child.exitCode, null, 'the process goes on');
  assert.deepEqual(logTexts(h.home).filter((l) => l.startsWith('[tray]')), [noTrayLine]);
});
