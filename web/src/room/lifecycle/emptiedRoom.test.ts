import { Room, RoomEvent } from 'livekit-client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { shouldEndRoom, watchEmptiedRoom } from './emptiedRoom';

test.each([
  { ended: false, reported: true, count: 1, end: true },
  { ended: false, reported: true, count: 0, end: true },
  { ended: false, reported: true, count: 2, end: false },
  { ended: true, reported: true, count: 1, end: false },
  { ended: false, reported: false, count: 0, end: false },
])('ended $ended, reported $reported, count $count -> end $end', ({ end, ...check }) =>
  expect(shouldEndRoom(check)).toBe(end));

// A real room object, with the media server's room report delivered the way the SDK applies it.
function roomReporting(count?: number) {
  const room = new Room();
  const report = (n: number) => (room as unknown as { handleRoomUpdate(info: object): void }).handleRoomUpdate({ numParticipants: n, metadata: '' });
  if (count !== undefined) report(count);
  return { room, report };
}

let ends: string[];
const endRoom = (name: string) => ends.push(name);
const stops: (() => void)[] = [];
const watch = (room: Room) => {
  const stop = watchEmptiedRoom(room, 'abc', endRoom);
  stops.push(stop);
  return stop;
};

beforeEach(() => {
  vi.useFakeTimers();
  ends = [];
});
afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  vi.useRealTimers();
});

test('the other leaves: 800 ms later a count of 1 ends the room once', () => {
  const { room, report } = roomReporting(2);
  watch(room);
  room.emit(RoomEvent.ParticipantDisconnected, {} as never);
  report(1);
  vi.advanceTimersByTime(799);
  expect(ends).toEqual([]);
  vi.advanceTimersByTime(1);
  expect(ends).toEqual(['abc']);
  room.emit(RoomEvent.ParticipantDisconnected, {} as never);
  room.emit(RoomEvent.Disconnected);
  vi.advanceTimersByTime(1000);
  expect(ends).toEqual(['abc']);
});

test('one of three leaves: a count of 2 asks nothing', () => {
  const { room } = roomReporting(2);
  watch(room);
  room.emit(RoomEvent.ParticipantDisconnected, {} as never);
  vi.advanceTimersByTime(1000);
  expect(ends).toEqual([]);
});

test('a disconnection while alone ends the room at once', () => {
  const { room } = roomReporting(1);
  watch(room);
  room.emit(RoomEvent.Disconnected);
  vi.advanceTimersByTime(0);
  expect(ends).toEqual(['abc']);
});

test('without any count from the media server nothing is ended', () => {
  const { room } = roomReporting();
  watch(room);
  room.emit(RoomEvent.Disconnected);
  room.emit(RoomEvent.ParticipantDisconnected, {} as never);
  window.dispatchEvent(new Event('beforeunload'));
  vi.advanceTimersByTime(1000);
  expect(ends).toEqual([]);
});

test('closing the page while alone asks again, even after a timed check did', () => {
  const { room } = roomReporting(1);
  watch(room);
  room.emit(RoomEvent.Disconnected);
  vi.advanceTimersByTime(0);
  window.dispatchEvent(new Event('beforeunload'));
  expect(ends).toEqual(['abc', 'abc']);
});

test('after the listeners are removed only checks already scheduled run', () => {
  const { room } = roomReporting(1);
  const stop = watch(room);
  room.emit(RoomEvent.ParticipantDisconnected, {} as never);
  stop();
  room.emit(RoomEvent.Disconnected);
  window.dispatchEvent(new Event('beforeunload'));
  vi.advanceTimersByTime(800);
  expect(ends).toEqual(['abc']);
});
