import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { CameraLike, ViewMode } from './stageLayout';
import { useStageState } from './useStageState';

const cams = (text: string): CameraLike[] =>
  text.split(' ').filter(Boolean).map((word) => ({ identity: word.replace('*', ''), speaking: word.endsWith('*') }));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function stage(initial: string, viewMode: ViewMode = 'auto') {
  let renders = 0;
  const hook = renderHook(
    ({ entries, mode }: { entries: CameraLike[]; mode: ViewMode }) => {
      renders += 1;
      return useStageState(entries, mode);
    },
    { initialProps: { entries: cams(initial), mode: viewMode } },
  );
  return {
    ...hook,
    renders: () => renders,
    show: (entries: string, mode: ViewMode = viewMode) => hook.rerender({ entries: cams(entries), mode }),
    speakers: () => [...hook.result.current.speakers].sort().join(' '),
    wait: (ms: number) => act(() => vi.advanceTimersByTime(ms)),
  };
}

test('a speaker is held 600 ms after it falls silent', () => {
  const s = stage('me a*');
  expect(s.speakers()).toBe('a');
  s.show('me a');
  s.wait(599);
  expect(s.speakers()).toBe('a');
  s.wait(1);
  expect(s.speakers()).toBe('');
});

test('speaking again within 600 ms keeps the speaker; the next silence starts a new hold', () => {
  const s = stage('a*');
  s.show('a');
  s.wait(400);
  s.show('a*');
  s.wait(400);
  expect(s.speakers()).toBe('a');
  s.show('a');
  s.wait(599);
  expect(s.speakers()).toBe('a');
  s.wait(1);
  expect(s.speakers()).toBe('');
});

test('a participant who leaves while marked is dropped at once', () => {
  const s = stage('me a*');
  s.show('me');
  expect(s.speakers()).toBe('');
});

test('an update that changes nothing keeps the same set, renders once and restarts no timer', () => {
  const s = stage('me a*');
  s.wait(1000);
  const before = s.result.current.speakers;
  const timers = vi.getTimerCount();
  const renders = s.renders();
  s.show('me a*');
  expect(s.result.current.speakers).toBe(before);
  expect(s.renders()).toBe(renders + 1);
  expect(vi.getTimerCount()).toBe(timers);
  // The settle timer was not restarted: the spotlight comes 1600 ms after the first render.
  s.wait(600);
  expect(s.result.current.mode).toBe('spotlight');
});

test('auto: one steady speaker gives the spotlight after 1600 ms, the grid returns 2.2 s after silence', () => {
  const s = stage('me a');
  s.show('me a*');
  s.wait(1599);
  expect(s.result.current.mode).toBe('grid');
  s.wait(1);
  expect(s.result.current.mode).toBe('spotlight');
  expect(s.result.current.focus).toBe('a');
  s.show('me a');
  s.wait(600); // the mark goes (each wait lets React render what its timers changed)
  expect(s.speakers()).toBe('');
  s.wait(1599);
  expect(s.result.current.mode).toBe('spotlight');
  s.wait(1);
  expect(s.result.current.mode).toBe('grid');
});

test('auto: two answering each other with short pauses keep the grid', () => {
  const s = stage('me* a');
  for (let i = 0; i < 5; i += 1) {
    s.show('me a*');
    s.wait(300);
    s.show('me* a');
    s.wait(300);
  }
  expect(s.speakers()).toBe('a me');
  s.wait(1600);
  expect(s.result.current.mode).toBe('grid');
});

test('a count that changes back within 1600 ms restarts the wait', () => {
  const s = stage('me a*');
  s.wait(1000);
  s.show('me* a*');
  s.wait(1000);
  s.show('me a*');
  s.wait(600); // me leaves the set: count 1 again, the wait starts anew
  s.wait(1599);
  expect(s.result.current.mode).toBe('grid');
  s.wait(1);
  expect(s.result.current.mode).toBe('spotlight');
});

test('outside auto nothing settles; switching to auto shows the last choice first', () => {
  const s = stage('me a*', 'spotlight');
  expect(s.result.current.mode).toBe('spotlight');
  s.show('me a*', 'grid');
  s.wait(5000);
  expect(s.result.current.mode).toBe('grid');
  s.show('me a*', 'auto');
  expect(s.result.current.mode).toBe('grid'); // the start of the stay: grid
  s.wait(1600);
  expect(s.result.current.mode).toBe('spotlight');
  s.show('me a*', 'grid');
  s.show('me a*', 'auto');
  expect(s.result.current.mode).toBe('spotlight'); // last value kept
});

test('pin and unpin keep the join order and the speaker set', () => {
  const s = stage('me a b*');
  act(() => s.result.current.pin('a'));
  expect(s.result.current.pinned).toBe('a');
  expect(s.result.current.focus).toBe('a');
  s.show('me b*', 'grid');
  expect(s.result.current.pinned).toBe('a');
  act(() => s.result.current.unpin());
  expect(s.result.current.pinned).toBeNull();
  expect(s.result.current.focus).toBe('b');
  s.show('b a me');
  expect(s.result.current.cameras.map((c) => c.identity)).toEqual(['me', 'a', 'b']);
});

test('leaving cancels every pending timer', () => {
  const s = stage('me a');
  expect(vi.getTimerCount()).toBeGreaterThan(0);
  s.unmount();
  expect(vi.getTimerCount()).toBe(0);
});
