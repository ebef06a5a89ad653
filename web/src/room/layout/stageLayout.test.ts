import { describe, expect, test } from 'vitest';
import {
  chooseView,
  effectiveMode,
  focusIdentity,
  gridColumns,
  planSpeakerTimers,
  recordJoinOrder,
  sortByJoinOrder,
  speakerKey,
  stepSpeakers,
  withChanges,
  type CameraLike,
} from './stageLayout';

/** "a b* c" -> cameras a, b (speaking), c. */
const cams = (text: string): CameraLike[] =>
  text.split(' ').filter(Boolean).map((word) => ({ identity: word.replace('*', ''), speaking: word.endsWith('*') }));
const ids = (list: readonly CameraLike[]) => list.map((c) => c.identity).join(' ');
const set = (text: string) => new Set(text.split(' ').filter(Boolean));

test.each([
  { cameras: 0, cols: 1 }, { cameras: 1, cols: 1 }, { cameras: 2, cols: 2 }, { cameras: 4, cols: 2 },
  { cameras: 5, cols: 3 }, { cameras: 9, cols: 3 }, { cameras: 10, cols: 4 }, { cameras: 20, cols: 4 },
])('$cameras cameras -> $cols columns', ({ cameras, cols }) => expect(gridColumns(cameras)).toBe(cols));

describe('join order', () => {
  test.each([
    { title: 'first refresh keeps the hook order', refreshes: ['me a b'], sorted: 'me a b' },
    { title: 'a newcomer goes last', refreshes: ['me a', 'me b a'], sorted: 'me a b' },
    { title: 'one who leaves and returns takes the old place', refreshes: ['me a b', 'me b', 'me b a'], sorted: 'me a b' },
    { title: 'the local participant first seen later stays later', refreshes: ['a', 'me a'], sorted: 'a me' },
    { title: 'real cameras before placeholders in the same refresh', refreshes: ['me b a'], sorted: 'me b a' },
  ])('$title', ({ refreshes, sorted }) => {
    const order = new Map<string, number>();
    let last: CameraLike[] = [];
    for (const refresh of refreshes) {
      last = cams(refresh);
      recordJoinOrder(order, last.map((c) => c.identity));
    }
    expect(ids(sortByJoinOrder(last, order))).toBe(sorted);
  });

  test('the sort is stable for entries of one identity', () => {
    const order = new Map([['a', 0], ['b', 1]]);
    const entries = [{ identity: 'b', speaking: false, n: 1 }, { identity: 'a', speaking: false, n: 2 }, { identity: 'b', speaking: true, n: 3 }];
    expect(sortByJoinOrder(entries, order).map((e) => e.n)).toEqual([2, 1, 3]);
  });
});

test.each([
  { cameras: '', key: '' },
  { cameras: 'me', key: 'me|0' },
  { cameras: 'me a* b', key: 'me|0;a|1;b|0' },
])('speaker key of "$cameras"', ({ cameras, key }) => expect(speakerKey(cams(cameras))).toBe(key));

describe('speaker step', () => {
  test.each([
    { title: 'a speaker without a timer joins', cameras: 'me a*', speakers: '', pending: '', after: 'a', cancel: '', start: 'me' },
    { title: 'a speaker with a pending removal keeps its place', cameras: 'a*', speakers: 'a', pending: 'a', after: 'a', cancel: 'a', start: '' },
    { title: 'a silent one with a pending removal waits on', cameras: 'a', speakers: 'a', pending: 'a', after: 'a', cancel: '', start: '' },
    { title: 'a silent one gets one removal', cameras: 'a b', speakers: 'a', pending: '', after: 'a', cancel: '', start: 'a b' },
    { title: 'one who left goes at once, with its timer', cameras: 'me', speakers: 'a', pending: 'a', after: '', cancel: 'a', start: 'me' },
    { title: 'a leaver without a timer goes at once', cameras: 'me*', speakers: 'me b', pending: '', after: 'me', cancel: '', start: '' },
    { title: 'two answering each other both stay', cameras: 'a* b', speakers: 'a b', pending: 'b', after: 'a b', cancel: '', start: '' },
  ])('$title', ({ cameras, speakers, pending, after, cancel, start }) => {
    const plan = planSpeakerTimers(cams(cameras), set(pending));
    expect(plan.cancel.join(' ')).toBe(cancel);
    expect(plan.start.join(' ')).toBe(start);
    expect([...stepSpeakers(set(speakers), cams(cameras))].sort().join(' ')).toBe(after);
  });

  test('a step that changes nothing keeps the same set', () => {
    const speakers = set('a');
    expect(stepSpeakers(speakers, cams('a* b'))).toBe(speakers);
    expect(withChanges(speakers, ['a'], ['b'])).toBe(speakers);
    expect(withChanges(speakers, [], ['a'])).not.toBe(speakers);
  });
});

test.each([
  { title: 'the pin wins, present or not', pinned: 'gone', cameras: 'me a*', speakers: 'a', focus: 'gone' },
  { title: 'the earliest speaker by join order', pinned: null, cameras: 'me a b', speakers: 'b a', focus: 'a' },
  { title: 'nobody speaking: the first participant', pinned: null, cameras: 'me a', speakers: '', focus: 'me' },
  { title: 'a held speaker counts while silent', pinned: null, cameras: 'me a', speakers: 'a', focus: 'a' },
  { title: 'no cameras: none', pinned: null, cameras: '', speakers: '', focus: null },
])('focus: $title', ({ pinned, cameras, speakers, focus }) =>
  expect(focusIdentity(pinned, cams(cameras), set(speakers))).toBe(focus));

test.each([
  { viewMode: 'grid', auto: true, mode: 'grid' },
  { viewMode: 'spotlight', auto: false, mode: 'spotlight' },
  { viewMode: 'auto', auto: false, mode: 'grid' },
  { viewMode: 'auto', auto: true, mode: 'spotlight' },
] as const)('$viewMode with auto spotlight $auto -> $mode', ({ viewMode, auto, mode }) =>
  expect(effectiveMode(viewMode, auto)).toBe(mode));

test.each([
  { title: 'a share wins over a pin', share: true, pinned: true, mode: 'spotlight', focus: true, view: 'screen' },
  { title: 'a pin wins over the spotlight', share: false, pinned: true, mode: 'spotlight', focus: true, view: 'pinned' },
  { title: 'a pin wins over the grid', share: false, pinned: true, mode: 'grid', focus: true, view: 'pinned' },
  { title: 'spotlight with a focused camera', share: false, pinned: false, mode: 'spotlight', focus: true, view: 'spotlight' },
  { title: 'spotlight on a pinned leaver falls to the grid', share: false, pinned: false, mode: 'spotlight', focus: false, view: 'grid' },
  { title: 'grid', share: false, pinned: false, mode: 'grid', focus: true, view: 'grid' },
] as const)('view: $title', ({ share, pinned, mode, focus, view }) =>
  expect(chooseView({ hasScreenShare: share, pinnedHasCamera: pinned, mode, focusHasCamera: focus })).toBe(view));
