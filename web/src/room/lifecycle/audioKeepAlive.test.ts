import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { startAudioKeepAlive, startKeepAliveTone } from './audioKeepAlive';

/** A fake audio context that records what the tone does with it. */
class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state: AudioContextState = 'suspended';
  log: string[] = [];
  destination = { name: 'output' };
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createGain() {
    const gain = { value: 1 };
    return { gain, connect: (to: { name: string }) => this.log.push(`gain -> ${to.name}`), disconnect: () => this.log.push(`gain off at ${gain.value}`) };
  }
  createOscillator() {
    const node = {
      type: '',
      frequency: { value: 0 },
      connect: () => this.log.push(`${node.type} ${node.frequency.value} Hz -> gain`),
      start: () => this.log.push('start'),
      stop: () => this.log.push('stop'),
      disconnect: () => this.log.push('oscillator off'),
    };
    return node;
  }
  resume() {
    this.log.push('resume');
    this.state = 'running';
    return Promise.resolve();
  }
  close() {
    this.log.push('close');
    this.state = 'closed';
    return Promise.resolve();
  }
}

let visibility: DocumentVisibilityState = 'visible';
let visibilityEvents = 0;
const countVisibility = () => (visibilityEvents += 1);

beforeEach(() => {
  FakeAudioContext.made = [];
  visibility = 'visible';
  visibilityEvents = 0;
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  vi.stubGlobal('AudioContext', FakeAudioContext);
  document.addEventListener('visibilitychange', countVisibility);
});
afterEach(() => {
  document.removeEventListener('visibilitychange', countVisibility);
  Reflect.deleteProperty(document, 'visibilityState');
  vi.unstubAllGlobals();
});

test('the tone: a 20000 Hz sine at a gain of 0.0001, resumed at once and on every visibility change, all undone at the stop', () => {
  const stop = startKeepAliveTone();
  const [context] = FakeAudioContext.made;
  expect(context.log).toEqual(['sine 20000 Hz -> gain', 'gain -> output', 'start', 'resume']);
  document.dispatchEvent(new Event('visibilitychange'));
  expect(context.log.filter((l) => l === 'resume')).toHaveLength(1); // running: nothing to resume
  context.state = 'suspended';
  document.dispatchEvent(new Event('visibilitychange'));
  expect(context.log.filter((l) => l === 'resume')).toHaveLength(2);
  stop();
  expect(context.log.slice(-4)).toEqual(['stop', 'oscillator off', 'gain off at 0.0001', 'close']);
  context.state = 'suspended';
  document.dispatchEvent(new Event('visibilitychange'));
  expect(context.log.filter((l) => l === 'resume')).toHaveLength(2);
});

test.each([
  { title: 'focus while visible: exactly one synthetic visibility change', state: 'visible' as const, events: 1 },
  { title: 'focus while hidden: none', state: 'hidden' as const, events: 0 },
])('$title', ({ state, events }) => {
  const stop = startAudioKeepAlive({} as never);
  visibility = state;
  window.dispatchEvent(new Event('focus'));
  expect(visibilityEvents).toBe(events);
  stop();
});

test('the nudge resumes the tone; after the stop focus nudges nothing', () => {
  const stop = startAudioKeepAlive({} as never);
  const [context] = FakeAudioContext.made;
  context.state = 'suspended';
  window.dispatchEvent(new Event('focus'));
  expect(context.state).toBe('running');
  stop();
  expect(context.state).toBe('closed');
  window.dispatchEvent(new Event('focus'));
  expect(visibilityEvents).toBe(1);
});

test('without a room nothing starts', () => {
  startAudioKeepAlive(null)();
  window.dispatchEvent(new Event('focus'));
  expect([FakeAudioContext.made.length, visibilityEvents]).toEqual([0, 0]);
});

test.each([
  { title: 'without an audio context in the browser', context: undefined },
  {
    title: 'when the context cannot be made',
    context: class {
      constructor() {
        throw new DOMException('no audio', 'NotSupportedError');
      }
    },
  },
])('$title the tone does nothing and reports nothing', ({ context }) => {
  vi.stubGlobal('AudioContext', context);
  const stop = startKeepAliveTone();
  expect(() => stop()).not.toThrow();
});
