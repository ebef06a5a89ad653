import { describe, expect, test } from 'vitest';
import { filterInviteCode, randomRoomName, roomNameFromTitle } from './roomCreation';

describe('roomNameFromTitle', () => {
  const never = () => {
    throw new Error('no random name expected');
  };
  test.each([
    { title: 'Daily  stand-up #5!', name: 'Daily-stand-up-5' },
    { title: 'Планёрка отдела', name: 'Планёрка-отдела' },
    { title: '  Ёлка\u00a0\u3000и\tёж  ', name: 'Ёлка-и-ёж' },
    { title: 'a\u0085b', name: 'a-b' },
    { title: 'a\ufeffb', name: 'ab' },
    { title: 'a\u200bb\u180ec', name: 'abc' },
    { title: 'a\u1680b\u2028c\u2029d\u202fe\u205ff\u2000\u200ag', name: 'a-b-c-d-e-f-g' },
    { title: 'a\u000b\u000c\r\nb', name: 'a-b' },
    { title: '--a__b--', name: '--a__b--' },
    { title: 'Café crème', name: 'Caf-crme' },
    { title: 'x'.repeat(70), name: 'x'.repeat(64) },
    { title: 'ab ' + 'я'.repeat(70), name: 'ab-' + 'я'.repeat(61) },
  ])('"$title" -> "$name"', ({ title, name }) => expect(roomNameFromTitle(title, never)).toBe(name));

  test.each([
    { title: '' },
    { title: '   ' },
    { title: '!!!' },
    { title: '€$%' },
  ])('"$title" falls back to a random name', ({ title }) =>
    expect(roomNameFromTitle(title, () => 0.5)).toBe('meet-i'));
});

describe('randomRoomName', () => {
  test.each([
    { fraction: 0.123456789, name: 'meet-4fzzzx' },
    { fraction: 0.5, name: 'meet-i' },
    { fraction: 0, name: 'meet-' },
  ])('$fraction -> $name', ({ fraction, name }) => expect(randomRoomName(() => fraction)).toBe(name));

  test('real random names are meet- and up to six base-36 digits', () => {
    for (let i = 0; i < 50; i += 1) expect(randomRoomName()).toMatch(/^meet-[0-9a-z]{0,6}$/);
  });
});

describe('filterInviteCode', () => {
  test.each([
    { typed: '12a3b4', kept: '1234' },
    { typed: '123456', kept: '1234' },
    { typed: '7', kept: '7' },
    { typed: '042', kept: '042' },
    { typed: 'abc', kept: '' },
    { typed: '１２３', kept: '' },
    { typed: ' 9 8 ', kept: '98' },
  ])('"$typed" -> "$kept"', ({ typed, kept }) => expect(filterInviteCode(typed)).toBe(kept));
});
