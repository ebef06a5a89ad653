import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { decodeChatPacket } from './chatPacket';

const ARRIVED = Date.UTC(2026, 4, 4, 9, 5);
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(ARRIVED);
});
afterEach(() => vi.useRealTimers());

const packet = (text: string) => new TextEncoder().encode(text);
const dropped = { ignoreLegacy: true };

test.each([
  { title: 'a text', sent: '{"id":"m1","timestamp":1000,"message":"Привет"}', read: { id: 'm1', timestamp: 1000, message: 'Привет' } },
  { title: 'an empty text', sent: '{"id":"m2","timestamp":1000,"message":""}', read: { id: 'm2', timestamp: 1000, message: '' } },
  { title: 'markup stays a text', sent: '{"id":"m3","timestamp":1000,"message":"<b>x</b>"}', read: { id: 'm3', timestamp: 1000, message: '<b>x</b>' } },
  { title: 'no id', sent: '{"timestamp":1000,"message":"a"}', read: { timestamp: 1000, message: 'a' } },
  { title: 'an id that is not a text', sent: '{"id":{"x":1},"timestamp":1000,"message":"a"}', read: { timestamp: 1000, message: 'a' } },
  { title: 'no time', sent: '{"id":"m4","message":"a"}', read: { id: 'm4', timestamp: ARRIVED, message: 'a' } },
  { title: 'a time that is a text', sent: '{"id":"m5","timestamp":"9:05","message":"a"}', read: { id: 'm5', timestamp: ARRIVED, message: 'a' } },
  { title: 'a time beyond any date', sent: '{"id":"m6","timestamp":1e300,"message":"a"}', read: { id: 'm6', timestamp: ARRIVED, message: 'a' } },
  { title: 'only the known members are kept', sent: '{"id":"m7","timestamp":1000,"message":"a","from":{"identity":"x"},"type":"other"}', read: { id: 'm7', timestamp: 1000, message: 'a' } },
  { title: 'a message that is an object', sent: '{"id":"m8","timestamp":1000,"message":{"text":"x"}}', read: dropped },
  { title: 'a message that is a number', sent: '{"id":"m9","timestamp":1000,"message":42}', read: dropped },
  { title: 'a message that is null', sent: '{"id":"m10","timestamp":1000,"message":null}', read: dropped },
  { title: 'a message that is an array', sent: '{"id":"m11","timestamp":1000,"message":["a",{"b":1}]}', read: dropped },
  { title: 'no message', sent: '{"id":"m12","timestamp":1000}', read: dropped },
  { title: 'a packet that is null', sent: 'null', read: dropped },
  { title: 'a packet that is a text', sent: '"Привет"', read: dropped },
  { title: 'a packet that is an array', sent: '[{"message":"a"}]', read: dropped },
  { title: 'a packet that is not JSON', sent: 'not json {', read: dropped },
  { title: 'an empty packet', sent: '', read: dropped },
  { title: 'the copy of a message that also came as a text stream', sent: '{"id":"m13","timestamp":1000,"message":"a","ignoreLegacy":true}', read: dropped },
])('$title', ({ sent, read }) => expect(decodeChatPacket(packet(sent))).toEqual(read));

test('bytes that are not UTF-8 are dropped', () => {
  expect(decodeChatPacket(new Uint8Array([0xff, 0xfe, 0x00]))).toEqual(dropped);
});
