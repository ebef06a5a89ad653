import { expect, test } from 'vitest';
import { inviteLink, inviteText } from './invitation';

test.each([
  { room: 'abc', code: '0427', link: 'http://127.0.0.1:47821/room/abc?code=0427' },
  { room: 'Планёрка-отдела', code: '12', link: 'http://127.0.0.1:47821/room/Планёрка-отдела?code=12' },
  { room: 'team_1', code: undefined, link: 'http://127.0.0.1:47821/room/team_1?code=' },
])('link for $room with code $code', ({ room, code, link }) =>
  expect(inviteLink('http://127.0.0.1:47821', room, code)).toBe(link));

test('the clipboard text is four lines: product, room, link, code', () => {
  const link = 'http://127.0.0.1:47821/room/Планёрка?code=0427';
  expect(inviteText('Zorvik Call', 'Планёрка', link, '0427')).toBe(
    'Zorvik Call\nКомната: Планёрка\nСсылка: http://127.0.0.1:47821/room/Планёрка?code=0427\nКод: 0427',
  );
});
