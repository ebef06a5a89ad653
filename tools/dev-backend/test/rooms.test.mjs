import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { TokenVerifier } from 'livekit-server-sdk';
import { Client, openEvents, start } from './support.mjs';

const verifier = new TokenVerifier('devkey', 'devsecret-devsecret-devsecret-devsecret');

async function employee(backend, ca) {
  const client = new Client(backend.origin, ca);
  const res = await client.post('/api/login', { email: 'demo@zorvik.local', password: 'demo12345' });
  assert.equal(res.status, 200);
  return client;
}

describe('rooms, access tokens and invitations', () => {
  let backend, ca, events;
  before(async () => ({ backend, ca } = await start({ mediaUrl: 'ws://127.0.0.1:7999', guestTtlMinutes: 30 })));
  beforeEach(async () => {
    backend.reset();
    events?.close();
    events = await openEvents(backend, ca);
    await events.waitFor(1);
  });
  after(async () => {
    events?.close();
    await backend.close();
  });

  test('a guest starts a time-limited guest room and gets a real LiveKit token for it', async () => {
    const before = Date.now();
    const res = await new Client(backend.origin, ca).post('/api/token', { room: 'Планёрка-отдела', displayName: '  Пётр  ' });
    assert.equal(res.status, 200);
    const a = res.json;
    assert.equal(a.serverUrl, 'ws://127.0.0.1:7999');
    assert.equal(a.room, 'Планёрка-отдела');
    assert.equal(a.guestRoom, true);
    assert.equal(a.guestTtlMinutes, 30);
    assert.ok(a.serverNow >= before && a.serverNow <= Date.now());
    assert.equal(a.roomExpiresAt, a.serverNow + 30 * 60_000);

    const claims = await verifier.verify(a.token);
    assert.equal(claims.video.roomJoin, true);
    assert.equal(claims.video.room, 'Планёрка-отдела');
    assert.equal(claims.name, 'Пётр');
    assert.equal(claims.sub, a.identity);
    assert.match(claims.sub, /^guest-/);
    await assert.rejects(new TokenVerifier('devkey', 'another-secret-another-secret-000').verify(a.token));
  });

  test('room_started goes out on the first join only, named by its organizer', async () => {
    const guest = new Client(backend.origin, ca);
    assert.equal((await guest.post('/api/token', { room: 'daily', displayName: 'Гость Один' })).status, 200);
    assert.equal((await guest.post('/api/token', { room: 'daily', displayName: 'Гость Два' })).status, 200);
    const [hello, started] = await events.waitFor(2);
    assert.deepEqual(JSON.parse(hello), { type: 'hello' });
    assert.deepEqual(JSON.parse(started), { type: 'room_started', room: 'daily', organizer: 'Гость Один' });
    // A marker broadcast proves nothing else was queued in between.
    backend.broadcast('marker');
    assert.equal((await events.waitFor(3))[2], 'marker');
  });

  test('first joins at the same moment start one room and one announcement', async () => {
    const joins = Array.from({ length: 5 }, (_, i) =>
      new Client(backend.origin, ca).post('/api/token', { room: 'rush', displayName: `Г${i}` }));
    assert.deepEqual((await Promise.all(joins)).map((r) => r.status), [200, 200, 200, 200, 200]);
    const state = (await new Client(backend.origin, ca).get('/__dev/state')).json;
    assert.equal(state.rooms.length, 1);
    backend.broadcast('marker');
    const got = await events.waitFor(3);
    assert.equal(JSON.parse(got[1]).type, 'room_started');
    assert.equal(got[2], 'marker');
  });

  test('an empty display name joins as "Гость"', async () => {
    const res = await new Client(backend.origin, ca).post('/api/token', { room: 'abc', displayName: '' });
    assert.equal(res.json.displayName, 'Гость');
    assert.equal((await verifier.verify(res.json.token)).name, 'Гость');
  });

  test("an employee's room asks guests for its code; the invitation gives that code", async () => {
    const emp = await employee(backend, ca);
    const own = await emp.post('/api/token', { room: 'team', displayName: 'ignored' });
    assert.equal(own.status, 200);
    assert.equal(own.json.guestRoom, false);
    assert.equal(own.json.roomExpiresAt, null);
    assert.equal(own.json.guestTtlMinutes, null);
    assert.equal((await verifier.verify(own.json.token)).name, 'Анна Смирнова');

    const invite = await emp.post('/api/room/invite', { room: 'team' });
    assert.equal(invite.status, 200);
    assert.match(invite.json.code, /^\d{4}$/);
    assert.equal((await emp.post('/api/room/invite', { room: 'team' })).json.code, invite.json.code, 'one code per room');

    const guest = new Client(backend.origin, ca);
    const wrong = invite.json.code === '0000' ? '0001' : '0000';
    const cases = [
      { title: 'no code', body: { room: 'team', displayName: 'Г' }, status: 403, error: 'Для входа в эту комнату нужен код приглашения' },
      { title: 'wrong code', body: { room: 'team', displayName: 'Г', inviteCode: wrong }, status: 403, error: 'Неверный код приглашения' },
    ];
    for (const c of cases) {
      const res = await guest.post('/api/token', c.body);
      assert.equal(res.status, c.status, c.title);
      assert.deepEqual(res.json, { error: c.error }, c.title);
    }
    const ok = await guest.post('/api/token', { room: 'team', displayName: 'Г', inviteCode: invite.json.code });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.guestRoom, false);
  });

  test("a guest room asks for a code only once it has been invited to", async () => {
    const host = new Client(backend.origin, ca);
    await host.post('/api/token', { room: 'guests', displayName: 'Хозяин' });
    assert.equal((await host.post('/api/token', { room: 'guests', displayName: 'Второй' })).status, 200);
    const { code } = (await host.post('/api/room/invite', { room: 'guests' })).json;
    assert.equal((await host.post('/api/token', { room: 'guests', displayName: 'Третий' })).status, 403);
    assert.equal((await host.post('/api/token', { room: 'guests', displayName: 'Третий', inviteCode: code })).status, 200);
  });

  const badRooms = [
    { title: 'missing', body: { displayName: 'x' }, error: 'Укажите название комнаты' },
    { title: 'blank', body: { room: '   ' }, error: 'Укажите название комнаты' },
    { title: 'a space inside', body: { room: 'a b' }, error: 'Название комнаты может содержать только буквы, цифры, дефис и подчёркивание' },
    { title: 'a slash', body: { room: '../x' }, error: 'Название комнаты может содержать только буквы, цифры, дефис и подчёркивание' },
    { title: 'Latin-extended letter', body: { room: 'café' }, error: 'Название комнаты может содержать только буквы, цифры, дефис и подчёркивание' },
    { title: '65 characters', body: { room: 'я'.repeat(65) }, error: 'Название комнаты длиннее 64 символов' },
    { title: 'a number', body: { room: 5 }, error: 'Некорректное поле «room»' },
    { title: 'a too long display name', body: { room: 'ok', displayName: 'и'.repeat(65) }, error: 'Имя длиннее 64 символов' },
  ];
  for (const c of badRooms) {
    test(`token refused: ${c.title}`, async () => {
      const res = await new Client(backend.origin, ca).post('/api/token', c.body);
      assert.equal(res.status, 400);
      assert.deepEqual(res.json, { error: c.error });
    });
  }

  test('64 Cyrillic characters with ё, digits, _ and - are a valid name', async () => {
    const name = ('Ёё_-9' + 'ж'.repeat(64)).slice(0, 64);
    assert.equal((await new Client(backend.origin, ca).post('/api/token', { room: name })).status, 200);
  });

  test('the room list needs a sign-in and is snake_case, newest first, with ended rooms', async () => {
    assert.equal((await new Client(backend.origin, ca).get('/api/rooms')).status, 401);
    const emp = await employee(backend, ca);
    await emp.post('/api/token', { room: 'first' });
    await emp.post('/api/token', { room: 'second' });
    assert.equal((await emp.post('/api/room/end', { room: 'first' })).status, 200);
    await emp.post('/api/token', { room: 'first' });

    const res = await emp.get('/api/rooms');
    assert.equal(res.status, 200);
    assert.deepEqual(res.json.active.sort(), ['first', 'second']);
    const [newest, , oldest] = res.json.rooms;
    assert.equal(res.json.rooms.length, 3, 'starting an ended name again makes a new entry');
    assert.equal(newest.name, 'first');
    assert.equal(newest.ended_at, null);
    assert.equal(oldest.name, 'first');
    assert.ok(!Number.isNaN(Date.parse(oldest.ended_at)));
    assert.ok(!Number.isNaN(Date.parse(newest.created_at)) && !Number.isNaN(Date.parse(newest.last_active_at)));
    assert.notEqual(newest.id, oldest.id);
  });

  test('ending: idempotent, unknown rooms 404, refused while the media server sees others', async () => {
    const guest = new Client(backend.origin, ca);
    await guest.post('/api/token', { room: 'busy', displayName: 'A' });
    for (const identity of ['a', 'b']) {
      await guest.post('/__dev/media/joined', { room: 'busy', identity, name: identity });
    }
    const busy = await guest.post('/api/room/end', { room: 'busy' });
    assert.equal(busy.status, 409);
    assert.deepEqual(busy.json, { error: 'В комнате ещё есть участники' });
    await guest.post('/__dev/media/left', { room: 'busy', identity: 'b' });
    const ended = await guest.post('/api/room/end', { room: 'busy' });
    assert.equal(ended.status, 200);
    const again = await guest.post('/api/room/end', { room: 'busy' });
    assert.equal(again.status, 200);
    assert.equal(again.json.ended_at, ended.json.ended_at);

    const unknown = await guest.post('/api/room/end', { room: 'never' });
    assert.equal(unknown.status, 404);
    assert.deepEqual(unknown.json, { error: 'Комната не найдена' });
    const invite = await guest.post('/api/room/invite', { room: 'busy' });
    assert.equal(invite.status, 404);
    assert.deepEqual(invite.json, { error: 'Комната не найдена или уже завершена' });
  });

  test('a guest room past its limit counts as ended, and its name starts afresh', async () => {
    const guest = new Client(backend.origin, ca);
    await guest.post('/api/token', { room: 'short', displayName: 'A' });
    await guest.post('/__dev/room', { room: 'short', expiresAt: Date.now() - 1000 });
    const emp = await employee(backend, ca);
    const list = (await emp.get('/api/rooms')).json;
    assert.deepEqual(list.active, []);
    assert.notEqual(list.rooms[0].ended_at, null);
    const again = await guest.post('/api/token', { room: 'short', displayName: 'B' });
    assert.ok(again.json.roomExpiresAt > Date.now());
  });
});
