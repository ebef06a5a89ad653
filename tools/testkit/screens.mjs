// The web client's screens as the tests read them, on a playwright page of any suite.

/** The button named exactly `name`. */
export const button = (page, name) => page.getByRole('button', { name, exact: true });

/** Waits until the screen named is shown: welcome, lobby, room, center (spinner or message). */
export async function waitForScreen(page, name, timeout = 15_000) {
  await page.waitForSelector(`#root > .zc-${name}`, { timeout });
}
