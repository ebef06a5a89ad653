import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { clockOffset, countdownTitle, formatCountdown, secondsLeftAt } from './countdown';
import { CountdownTimer } from './CountdownTimer';
import { useCountdown } from './useCountdown';

test.each([
  { s: 0, text: '00:00' },
  { s: 59, text: '00:59' },
  { s: 60, text: '01:00' },
  { s: 61, text: '01:01' },
  { s: 599, text: '09:59' },
  { s: 3600, text: '60:00' },
  { s: 4500, text: '75:00' },
  { s: 6000, text: '100:00' },
])('$s s -> $text', ({ s, text }) => expect(formatCountdown(s)).toBe(text));

test.each([
  { expiresAt: 10_000, now: 0, offset: 0, left: 10 },
  { expiresAt: 10_999, now: 0, offset: 0, left: 10 },
  { expiresAt: 10_000, now: 1, offset: 0, left: 9 },
  { expiresAt: 10_000, now: 0, offset: 4_000, left: 6 },
  { expiresAt: 10_000, now: 0, offset: -5_000, left: 15 },
  { expiresAt: 10_000, now: 20_000, offset: 0, left: 0 },
])('expires $expiresAt, local $now, offset $offset -> $left s', ({ expiresAt, now, offset, left }) =>
  expect(secondsLeftAt(expiresAt, now, offset)).toBe(left));

test.each([
  { serverNow: null, local: 1_000, offset: 0 },
  { serverNow: 0, local: 1_000, offset: 0 },
  { serverNow: 5_000, local: 1_000, offset: 4_000 },
  { serverNow: 1_000, local: 5_000, offset: -4_000 },
])('server clock $serverNow at local $local -> offset $offset', ({ serverNow, local, offset }) =>
  expect(clockOffset(serverNow, local)).toBe(offset));

test.each([
  { guest: true, ttl: 45, title: 'Гостевая конференция ограничена 45 минутами' },
  { guest: true, ttl: null, title: 'Гостевая конференция ограничена 30 минутами' },
  { guest: false, ttl: 45, title: 'Ограничение по времени' },
  { guest: false, ttl: null, title: 'Ограничение по времени' },
])('tooltip for guest $guest, ttl $ttl', ({ guest, ttl, title }) => expect(countdownTitle(guest, ttl)).toBe(title));

test.each([
  { s: 301, warn: false, text: '⏱ 05:01' },
  { s: 300, warn: true, text: '⏱ 05:00' },
  { s: 0, warn: true, text: '⏱ 00:00' },
])('timer at $s s warns: $warn', ({ s, warn, text }) => {
  const { container } = render(<CountdownTimer secondsLeft={s} guestRoom={false} guestTtlMinutes={null} />);
  const span = container.querySelector('span.zc-timer')!;
  expect(span).toHaveTextContent(text);
  expect(span.classList.contains('zc-timer--warn')).toBe(warn);
  expect(span).toHaveAttribute('title', 'Ограничение по времени');
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

test('ticks at once and then every second by the server clock, leaving at 0', () => {
  const expired = vi.fn();
  // The server's clock runs 2 s ahead: 5 s by our clock are 3 s by the server's.
  const { result } = renderHook(() => useCountdown(1_005_000, 1_002_000, expired));
  expect(result.current).toBe(3);
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(2);
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(1);
  expect(expired).not.toHaveBeenCalled();
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(0);
  expect(expired).toHaveBeenCalled();
});

test('a limit already past leaves at the first tick', () => {
  const expired = vi.fn();
  const { result } = renderHook(() => useCountdown(900_000, null, expired));
  expect(result.current).toBe(0);
  expect(expired).toHaveBeenCalledTimes(1);
});

test('without a limit there is no countdown and nothing ticks', () => {
  const expired = vi.fn();
  for (const expiresAt of [null, 0]) {
    const { result, unmount } = renderHook(() => useCountdown(expiresAt, 1_000_000, expired));
    expect(result.current).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
    unmount();
  }
  expect(expired).not.toHaveBeenCalled();
});

test('the offset is not corrected later and the ticks stop with the screen', () => {
  const { result, unmount } = renderHook(() => useCountdown(1_010_000, null, () => {}));
  expect(result.current).toBe(10);
  // Our clock jumps ahead by 4 s between ticks: the next tick counts from the new local time.
  vi.setSystemTime(1_004_000);
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(5);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});
