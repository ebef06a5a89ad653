// The program's windows in the X window tree, and its tray icon and menu driven with xdotool the
// way a user does: the pointer on the icon, a click, menu items chosen with the keyboard.
import { execFileSync } from 'node:child_process';
import { waitFor } from '#testkit/wait';
import { xdotool } from './harness.mjs';

export const isMain = (win) => win.w >= 900;
export const isTrayIcon = (win) => win.w <= 64 && win.h <= 64 && win.w > 1;

export function trayControls(display) {
  const x = (cmd, ...args) => {
    try {
      return execFileSync(cmd, args, { env: { ...process.env, DISPLAY: display.display }, encoding: 'utf8' });
    } catch {
      return '';
    }
  };

  // Every window of the program in the tree, with its size, absolute position and map state.
  const programWindows = () => {
    const out = [];
    const re = /^\s*(0x[0-9a-f]+) "[^"]*": \("zorvik-call" "Zorvik Call"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/;
    for (const line of x('xwininfo', '-root', '-tree').split('\n')) {
      const m = re.exec(line);
      if (!m) continue;
      const [, id, w, h, ax, ay] = m;
      out.push({ id, w: +w, h: +h, x: +ax, y: +ay, viewable: x('xwininfo', '-id', id).includes('IsViewable') });
    }
    return out;
  };
  const mainWindow = () => programWindows().find((w) => isMain(w) && w.viewable);
  const menuWindow = () => programWindows().find((w) => !isMain(w) && !isTrayIcon(w) && w.viewable);
  const trayIcon = () => waitFor('the tray icon', () => programWindows().find((w) => isTrayIcon(w) && w.viewable));

  const clickTray = async (button) => {
    const icon = await trayIcon();
    xdotool(display, 'mousemove', String(icon.x + Math.floor(icon.w / 2)), String(icon.y + Math.floor(icon.h / 2)));
    xdotool(display, 'click', String(button));
  };

  // A right click opens the menu. Qt notices that the program lost the focus (its window was just
  // hidden or minimized) a moment late and then closes any open menu, so a click right after the
  // window went away may see the menu flash and go; a user's next click opens it.
  const openTrayMenu = async () => {
    for (let attempt = 1; ; attempt++) {
      await clickTray(3);
      try {
        return await waitFor('the tray menu', menuWindow, { timeoutMs: 2000 });
      } catch (err) {
        if (attempt === 3) throw err;
      }
    }
  };

  // Items are chosen with the keyboard, in their order (1: "Открыть Zorvik Call", 2: "Выход").
  const chooseTrayItem = async (position) => {
    await openTrayMenu();
    xdotool(display, 'key', '--delay', '60', ...Array(position).fill('Down'), 'Return');
  };

  return { x, programWindows, mainWindow, menuWindow, trayIcon, clickTray, openTrayMenu, chooseTrayItem };
}
