// The conference room with real participants: seeing each other, the grid, the automatic
// spotlight, pinning and a screen share that replaces the pin.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { button } from '@zorvik/testkit/screens';
import { waitFor } from '@zorvik/testkit/wait';
import { useRoomStack } from './roomstack/roomStack.mjs';
import { chooseView, playingVideos, recordStage, stageLog, VIEW, waitForStage } from './roomstack/roomPage.mjs';

const { newRoom } = useRoomStack('call');

describe('two and three participants', () => {
  test('join and see each other', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('quiet', 'Борис');
    for (const [me, other] of [[anna, 'Борис'], [boris, 'Анна']]) {
      const stage = await waitForStage(me.page, (s) => s.names.length === 2);
      assert.deepEqual(stage.names.sort(), ['Анна', 'Борис']);
      await waitFor(`${other}'s video at ${me.name}`, () => playingVideos(me.page), { accept: (videos) => videos[other] > 0 });
    }
    const vera = await join('quiet', 'Вера');
    for (const me of [anna, boris, vera]) {
      const stage = await waitForStage(me.page, (s) => s.names.length === 3);
      assert.deepEqual(stage.names.sort(), ['Анна', 'Борис', 'Вера']);
    }
  });
});

describe('grid', () => {
  test('columns for 1, 2 and 5 participants, and 5 at 640 and 641 px', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна', { width: 1280, height: 800 });
    let stage = await waitForStage(anna.page, (s) => s.names.length === 1);
    assert.deepEqual([stage.kind, stage.cols, stage.laidOut], ['grid', '1', 1]);
    await join('bare', 'Борис');
    stage = await waitForStage(anna.page, (s) => s.names.length === 2);
    assert.deepEqual([stage.kind, stage.cols, stage.laidOut], ['grid', '2', 2]);
    for (const name of ['Вера', 'Глеб', 'Дина']) await join('bare', name);
    stage = await waitForStage(anna.page, (s) => s.names.length === 5);
    assert.deepEqual([stage.kind, stage.cols, stage.laidOut], ['grid', '3', 3]);
    assert.deepEqual(stage.names, ['Анна', 'Борис', 'Вера', 'Глеб', 'Дина']);
    await anna.page.setViewportSize({ width: 640, height: 800 });
    stage = await waitForStage(anna.page, (s) => s.laidOut === 2);
    assert.equal(stage.cols, '3');
    await anna.page.setViewportSize({ width: 641, height: 800 });
    stage = await waitForStage(anna.page, (s) => s.laidOut === 3);
    assert.equal(stage.cols, '3');
  });
});

describe('automatic spotlight', () => {
  test('follows the single speaker after 1600 ms and returns to the grid 2.2 s after silence', async () => {
    const { join } = await newRoom();
    const quiet = await join('quiet', 'Тихон');
    await recordStage(quiet.page);
    const loud = await join('loud', 'Громов');

    const spot = await waitForStage(quiet.page, (s) => s.kind === 'spotlight', { timeoutMs: 20_000 });
    assert.deepEqual(spot.names, ['Громов', 'Тихон'], 'the speaker is the main tile, the other in the strip');
    assert.deepEqual(spot.speaking, ['Громов']);
    let log = await stageLog(quiet.page);
    const marked = log.find((e) => e.speaking === 'Громов');
    const shown = log.find((e) => e.kind === 'spotlight');
    const settle = shown.t - marked.t;
    assert.ok(settle >= 1550 && settle < 3000, `spotlight ${Math.round(settle)} ms after the speaker was marked`);

    // Silence: the media server drops the speaker, the mark goes 600 ms later, the grid 1600 ms after that.
    await button(loud.page, 'Микрофон').click();
    await waitForStage(quiet.page, (s) => s.kind === 'grid', { timeoutMs: 20_000 });
    log = await stageLog(quiet.page);
    const unmarked = log.findLast((e) => e.kind === 'spotlight' && e.speaking === '');
    const back = log.findLast((e) => e.kind === 'grid');
    assert.ok(unmarked, `the mark went before the grid came back: ${JSON.stringify(log)}`);
    const back2 = back.t - unmarked.t;
    assert.ok(back2 >= 1550 && back2 < 3000, `grid ${Math.round(back2)} ms after the mark went`);
  });

  test('spotlight mode with nobody speaking shows the first in join order, the others in the strip', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    await join('bare', 'Борис');
    await join('bare', 'Вера');
    await waitForStage(anna.page, (s) => s.names.length === 3);
    await chooseView(anna.page, VIEW.spotlight);
    const stage = await waitForStage(anna.page, (s) => s.kind === 'spotlight');
    assert.deepEqual(stage.names, ['Анна', 'Борис', 'Вера']);
    assert.equal(await anna.page.locator('.zc-spotlight-strip > .zc-tile-wrap.zc-tile-wrap--small').count(), 2);
    assert.equal(await anna.page.locator('.zc-view-btn[data-active]').getAttribute('title'), VIEW.spotlight);
  });
});

describe('pin', () => {
  test('double-click pins and unpins; a screen share replaces the pin and the pin returns', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('quiet', 'Борис');
    await waitForStage(anna.page, (s) => s.names.length === 2);
    await chooseView(anna.page, VIEW.grid);

    const borisTile = anna.page.locator('.zc-grid > .zc-tile-wrap', { hasText: 'Борис' });
    assert.equal(await borisTile.getAttribute('title'), 'Двойной клик — развернуть на весь экран');
    await borisTile.dblclick();
    let stage = await waitForStage(anna.page, (s) => s.kind === 'pinned');
    assert.deepEqual(stage.names, ['Борис']);
    const pinned = anna.page.locator('.zc-grid--screen > .zc-tile-wrap');
    assert.equal(await pinned.getAttribute('title'), 'Двойной клик — вернуть обычную раскладку');

    // The pin wins in every mode.
    await chooseView(anna.page, VIEW.spotlight);
    await chooseView(anna.page, VIEW.auto);
    assert.equal((await waitForStage(anna.page, (s) => s.kind === 'pinned')).names[0], 'Борис');

    await button(boris.page, 'Показать экран').click();
    await waitFor('Борис sharing', () => button(boris.page, 'Идёт показ').count(), { accept: (n) => n === 1 });
    stage = await waitForStage(anna.page, (s) => s.kind === 'screen');
    assert.deepEqual(stage.sources, ['screen_share']);
    assert.equal(await anna.page.locator('.zc-grid--screen .zc-tile-wrap').count(), 0, 'the share has no double-click wrapper');

    await button(boris.page, 'Идёт показ').click();
    stage = await waitForStage(anna.page, (s) => s.kind === 'pinned');
    assert.deepEqual(stage.names, ['Борис']);

    await pinned.dblclick();
    stage = await waitForStage(anna.page, (s) => s.kind === 'grid');
    assert.deepEqual(stage.names, ['Анна', 'Борис']);
  });

  test('a pinned participant who leaves: the grid is drawn, also in spotlight mode', async () => {
    const { join } = await newRoom();
    const anna = await join('quiet', 'Анна');
    const boris = await join('bare', 'Борис');
    await waitForStage(anna.page, (s) => s.names.length === 2);
    await anna.page.locator('.zc-grid > .zc-tile-wrap', { hasText: 'Борис' }).dblclick();
    await waitForStage(anna.page, (s) => s.kind === 'pinned');
    await boris.leave();
    await chooseView(anna.page, VIEW.spotlight);
    const stage = await waitForStage(anna.page, (s) => s.names.length === 1);
    assert.deepEqual([stage.kind, stage.names], ['grid', ['Анна']]);
  });
});
