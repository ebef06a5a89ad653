// Reading and driving the room screen of one participant's page.
import { waitFor } from '@zorvik/testkit/wait';

/**
 * What the stage draws: kind ("grid", "spotlight", "pinned", "screen"), data-cols, the names of
 * its tiles in order (the spotlight's main tile first), the names marked as speaking, and the
 * number of columns the browser lays out.
 */
export function readStage(page) {
  return page.evaluate(() => {
    const grid = document.querySelector('.zc-stage > .zc-grid');
    if (!grid) return null;
    const nameOf = (el) => el.querySelector('.lk-participant-name')?.textContent ?? '';
    let kind = 'grid';
    if (grid.classList.contains('zc-grid--spotlight')) kind = 'spotlight';
    else if (grid.classList.contains('zc-grid--screen')) kind = grid.querySelector(':scope > .zc-tile-wrap') ? 'pinned' : 'screen';
    const tiles = [...grid.querySelectorAll('.lk-participant-tile')];
    return {
      kind,
      cols: grid.getAttribute('data-cols'),
      names: tiles.map(nameOf),
      sources: tiles.map((t) => t.getAttribute('data-lk-source')),
      speaking: [...grid.querySelectorAll('[data-speaking]')].map(nameOf),
      laidOut: getComputedStyle(grid).gridTemplateColumns.split(' ').filter(Boolean).length,
    };
  });
}

/** Waits until the stage is drawn and `accept` takes it; `options` as waitFor's. */
export const waitForStage = (page, accept, options) =>
  waitFor('the stage', () => readStage(page), { ...options, accept: (stage) => stage !== null && accept(stage) });

/** Widths of the remote participants' videos that are playing, by name. */
export function playingVideos(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.zc-stage .lk-participant-tile')]
        .map((t) => [t.querySelector('.lk-participant-name')?.textContent ?? '', t.querySelector('video')])
        .filter(([, video]) => video && video.readyState >= 2 && video.videoWidth > 0)
        .map(([name, video]) => [name, video.videoWidth]),
    ),
  );
}

/**
 * Starts recording, inside the page, every change of the stage as { t, kind, speaking }, with t
 * from the page's clock; `stageLog` reads the records.
 */
export async function recordStage(page) {
  await page.evaluate(() => {
    const nameOf = (el) => el.querySelector('.lk-participant-name')?.textContent ?? '';
    const log = (window.__stageLog = []);
    const snap = () => {
      const grid = document.querySelector('.zc-stage > .zc-grid');
      if (!grid) return;
      const kind = grid.classList.contains('zc-grid--spotlight') ? 'spotlight' : grid.classList.contains('zc-grid--screen') ? 'screen' : 'grid';
      const main = grid.querySelector('.zc-spotlight-main');
      const entry = { kind, speaking: [...grid.querySelectorAll('[data-speaking]')].map(nameOf).join(','), main: main ? nameOf(main) : '' };
      const last = log[log.length - 1];
      if (!last || last.kind !== entry.kind || last.speaking !== entry.speaking || last.main !== entry.main) log.push({ t: performance.now(), ...entry });
    };
    snap();
    new MutationObserver(snap).observe(document.querySelector('.zc-stage'), { subtree: true, childList: true, attributes: true, attributeFilter: ['data-speaking', 'class'] });
  });
}

export const stageLog = (page) => page.evaluate(() => window.__stageLog);

export async function chooseView(page, title) {
  await page.locator(`.zc-view-btn[title="${title}"]`).click();
}

export const VIEW = {
  grid: 'Сетка — все участники одинакового размера',
  spotlight: 'Увеличенный — один участник крупно, остальные в полосе',
  auto: 'Авто — говорящий крупно, при диалоге нескольких — сетка',
};

/**
 * The camera as the page publishes it: the encodings its sender is set up with (simulcast layers
 * by rid, or one scalable stream with its mode) and the codec of what goes out.
 */
export function publishedCamera(page) {
  return page.evaluate(async () => {
    const publisher = (window.__pcs ?? []).find((pc) => pc.connectionState !== 'closed' && pc.localDescription?.type === 'offer');
    const sender = publisher?.getSenders().find((s) => s.track?.kind === 'video' && s.track.readyState === 'live');
    if (!sender) return null;
    const encodings = sender.getParameters().encodings.map((e) => e.scalabilityMode ? `${e.rid ?? ''}:${e.scalabilityMode}` : e.rid ?? '');
    const stats = await sender.getStats();
    const sent = [...new Set([...stats.values()].filter((r) => r.type === 'outbound-rtp').map((r) => stats.get(r.codecId)?.mimeType))];
    return { encodings: encodings.join(','), sent: sent.join(',') };
  });
}
