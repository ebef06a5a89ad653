import { afterEach, describe, expect, test, vi } from 'vitest';
import { ApiError } from './apiError';
import {
  completeSsoLogin,
  createInvite,
  endRoom,
  fetchAuthConfig,
  fetchCurrentEmployee,
  fetchRooms,
  fetchSsoConfig,
  fetchSsoUser,
  loginWithPassword,
  logout,
  requestRoomAccess,
  startSsoLogin,
} from './client';

type Answer = { status: number; body?: string } | 'network';

/** Answers every request with `answer` and records what was sent. */
function stubFetch(answer: Answer) {
  const calls: { url: string; init: RequestInit }[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    if (answer === 'network') throw new TypeError('Failed to fetch');
    return new Response(answer.body ?? null, { status: answer.status });
  });
  return calls;
}

const json = (value: unknown) => JSON.stringify(value);

afterEach(() => vi.unstubAllGlobals());

describe('failures of the raising calls', () => {
  const cases: { title: string; call: () => Promise<unknown>; answer: Answer; message: string; apiError?: boolean }[] = [
    { title: 'token 403 with error text', call: () => requestRoomAccess('r', 'n'), answer: { status: 403, body: json({ error: 'Неверный код' }) }, message: 'Неверный код', apiError: true },
    { title: 'token 502 plain text', call: () => requestRoomAccess('r', 'n'), answer: { status: 502, body: 'Bad Gateway' }, message: 'Ошибка 502', apiError: true },
    { title: 'token 500 with empty error', call: () => requestRoomAccess('r', 'n'), answer: { status: 500, body: json({ error: '' }) }, message: 'Ошибка 500', apiError: true },
    { title: 'token 400 with JSON null', call: () => requestRoomAccess('r', 'n'), answer: { status: 400, body: 'null' }, message: 'Ошибка 400', apiError: true },
    { title: 'token 200 with empty serverUrl', call: () => requestRoomAccess('r', 'n'), answer: { status: 200, body: json({ token: 't', serverUrl: '' }) }, message: 'Сервер вернул неполный ответ' },
    { title: 'token 200 without token', call: () => requestRoomAccess('r', 'n'), answer: { status: 200, body: json({ serverUrl: 'wss://x' }) }, message: 'Сервер вернул неполный ответ' },
    { title: 'login 401 empty body', call: () => loginWithPassword('a@b', 'p'), answer: { status: 401 }, message: 'Не удалось войти' },
    { title: 'login 401 empty error', call: () => loginWithPassword('a@b', 'p'), answer: { status: 401, body: json({ error: '' }) }, message: 'Не удалось войти' },
    { title: 'login 403 error text', call: () => loginWithPassword('a@b', 'p'), answer: { status: 403, body: json({ error: 'Учётная запись заблокирована' }) }, message: 'Учётная запись заблокирована' },
    { title: 'invite 404 no body', call: () => createInvite('r'), answer: { status: 404 }, message: 'Ошибка 404' },
    { title: 'invite 403 error text', call: () => createInvite('r'), answer: { status: 403, body: json({ error: 'Нет прав' }) }, message: 'Нет прав' },
    { title: 'sso callback 400 error text', call: () => completeSsoLogin('c', 's', ''), answer: { status: 400, body: json({ error: 'state' }) }, message: 'state' },
    { title: 'sso callback 500 html', call: () => completeSsoLogin('c', 's', ''), answer: { status: 500, body: '<h1>x</h1>' }, message: 'Ошибка 500' },
    { title: 'sso start 500 with error text', call: () => startSsoLogin(), answer: { status: 500, body: json({ error: 'x' }) }, message: 'Не удалось начать вход' },
    { title: 'sso start to a javascript: address', call: () => startSsoLogin(), answer: { status: 200, body: json({ url: 'javascript:alert(1)' }) }, message: 'Не удалось начать вход' },
    { title: 'sso start to a data: address', call: () => startSsoLogin(), answer: { status: 200, body: json({ url: 'data:text/html,x' }) }, message: 'Не удалось начать вход' },
    { title: 'sso start without url', call: () => startSsoLogin(), answer: { status: 200, body: json({}) }, message: 'Не удалось начать вход' },
    { title: 'token network failure', call: () => requestRoomAccess('r', 'n'), answer: 'network', message: 'Failed to fetch' },
  ];
  test.each(cases)('$title -> $message', async ({ call, answer, message, apiError }) => {
    stubFetch(answer);
    const error = await call().then(() => null, (e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(message);
    expect(error instanceof ApiError).toBe(apiError === true);
    if (apiError) expect((error as Error).name).toBe('ApiError');
  });

  test('an OK answer that is not JSON fails with the parser error', async () => {
    stubFetch({ status: 200, body: 'not json' });
    await expect(requestRoomAccess('r', 'n')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('quiet readers', () => {
  const answers: Answer[] = [{ status: 500, body: json({ error: 'x' }) }, { status: 404 }, { status: 200, body: 'oops' }, 'network'];
  test.each(answers.map((answer) => ({ answer, title: answer === 'network' ? 'network failure' : `${answer.status} ${answer.body ?? ''}` })))(
    'fallbacks on $title',
    async ({ answer }) => {
      stubFetch(answer);
      expect(await fetchAuthConfig()).toBeNull();
      expect(await fetchCurrentEmployee()).toBeNull();
      expect(await fetchSsoUser()).toBeNull();
      expect(await fetchRooms()).toEqual({ rooms: [], active: [] });
      expect(await fetchSsoConfig()).toEqual({ enabled: false, providerName: 'Zorvik' });
      await expect(logout()).resolves.toBeUndefined();
      await expect(endRoom('r')).resolves.toBeUndefined();
    },
  );

  test('rooms answered with {} give two empty lists', async () => {
    stubFetch({ status: 200, body: '{}' });
    expect(await fetchRooms()).toEqual({ rooms: [], active: [] });
  });
});

describe('requests and answers', () => {
  test('room access keeps false and 0 and fills absent fields', async () => {
    stubFetch({ status: 200, body: json({ token: 't', serverUrl: 'wss://m', guestRoom: false, roomExpiresAt: 0 }) });
    expect(await requestRoomAccess('r', 'n')).toEqual({
      token: 't', serverUrl: 'wss://m', room: undefined, roomExpiresAt: 0, guestRoom: false, guestTtlMinutes: null, serverNow: null,
    });
  });

  test.each([
    { title: 'a named room', answered: { room: 'Планёрка' }, room: 'Планёрка' },
    { title: 'an empty text as the room', answered: { room: '' }, room: '' },
    { title: 'a room of null', answered: { room: null }, room: undefined },
    { title: 'no room', answered: {}, room: undefined },
  ])('room access keeps the room as answered: $title', async ({ answered, room }) => {
    stubFetch({ status: 200, body: json({ token: 't', serverUrl: 'wss://m', ...answered }) });
    expect((await requestRoomAccess('asked', 'n')).room).toBe(room);
  });

  test('the token request body leaves out a missing code and keeps the key order', async () => {
    const calls = stubFetch({ status: 200, body: json({ token: 't', serverUrl: 's', room: 'R' }) });
    await requestRoomAccess('r', 'n');
    await requestRoomAccess('r', 'n', '0042');
    expect(calls.map((c) => c.init.body)).toEqual(['{"room":"r","displayName":"n"}', '{"room":"r","displayName":"n","inviteCode":"0042"}']);
    expect(calls[0]).toMatchObject({ url: '/api/token', init: { method: 'POST', headers: { 'Content-Type': 'application/json' } } });
  });

  test('the end request is a keep-alive one, so that it outlives a closing page', async () => {
    const calls = stubFetch({ status: 200, body: '{}' });
    await endRoom('Планёрка');
    expect(calls).toEqual([
      { url: '/api/room/end', init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"room":"Планёрка"}', keepalive: true } },
    ]);
  });

  test('GETs bypass the HTTP cache; logout posts no body', async () => {
    const calls = stubFetch({ status: 200, body: '{}' });
    await fetchCurrentEmployee();
    await logout();
    expect(calls[0]).toMatchObject({ url: '/api/me', init: { method: 'GET', cache: 'no-store' } });
    expect(calls[1].url).toBe('/api/logout');
    expect(calls[1].init.body).toBeUndefined();
    expect(calls[1].init.headers).toBeUndefined();
  });
});
