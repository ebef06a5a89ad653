import { expect, test } from 'vitest';
import { formatChatTime } from './chatTime';

test.each([
  { h: 9, m: 5, text: '09:05' },
  { h: 0, m: 0, text: '00:00' },
  { h: 13, m: 7, text: '13:07' },
  { h: 23, m: 59, text: '23:59' },
])('$h:$m local -> $text', ({ h, m, text }) => expect(formatChatTime(new Date(2025, 2, 14, h, m, 42).getTime())).toBe(text));
