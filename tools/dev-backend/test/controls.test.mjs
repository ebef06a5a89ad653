import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { Client, request, start } from './support.mjs';

describe('test controls', () => {
  let backend, ca, client;
  before(async () => ({ backend, ca, client } = await start()));
  beforeEach(() => backend.reset());
  after(() => backend.close());

  test('fail answers with the given status, body and repeated headers, for the given times', async () => {
    await client.post('/__dev/fail', {
      path: '/api/token',
      status: 403,
      body: { error: 'Комната закрыта' },
      headers: [['Set-Cookie', 'a=1'], ['Set-Cookie', 'b=2; Domain=x; SameSite=Strict']],
      times: 2,
    });
    for (let i = 0; i < 2; i++) {
      const res = await request(backend.origin, ca, 'POST', '/api/token', { body: { room: 'r' } });
      assert.equal(res.status, 403);
      assert.deepEqual(res.json, { error: 'Комната закрыта' });
      assert.deepEqual(res.headers['set-cookie'], ['a=1', 'b=2; Domain=x; SameSite=Strict']);
    }
    assert.equal((await client.post('/api/token', { room: 'r' })).status, 200);
  });

  test('fail with a text body, a method filter, and a dropped connection', async () => {
    await client.post('/__dev/fail', { path: '/api/rooms', method: 'get', status: 502, body: 'бэкенд недоступен' });
    const res = await client.get('/api/rooms');
    assert.equal(res.status, 502);
    assert.equal(res.text, 'бэкенд недоступен');
    assert.match(res.headers['content-type'], /^text\/plain/);
    assert.equal((await client.post('/api/rooms', {})).status, 405, 'other methods are not hit');

    await client.post('/__dev/fail', { path: '/api/logout', drop: true, times: 1 });
    await assert.rejects(client.send('POST', '/api/logout'), /socket hang up|ECONNRESET/);
    assert.equal((await client.send('POST', '/api/logout')).status, 200);
  });

  test('delay holds the answer back at least that long, once', async () => {
    await client.post('/__dev/delay', { path: '/api/auth/config', ms: 300, times: 1 });
    const t0 = performance.now();
    assert.equal((await client.get('/api/auth/config')).status, 200);
    assert.ok(performance.now() - t0 >= 290);
  });

  test('every request but the controls is recorded in order, with raw headers and body', async () => {
    await request(backend.origin, ca, 'POST', '/api/login?x=1', {
      body: '{"email":"a","password":"b"}',
      headers: { 'content-type': 'application/json', 'x-twice': ['1', '2'], cookie: 'k=v' },
    });
    await client.get('/room/branding/brand.json');
    const all = (await client.get('/__dev/requests')).json.requests;
    assert.deepEqual(all.map((r) => `${r.method} ${r.path}`), ['POST /api/login?x=1', 'GET /room/branding/brand.json']);
    const [login] = all;
    assert.equal(login.body, '{"email":"a","password":"b"}');
    assert.equal(login.headers.cookie, 'k=v');
    assert.deepEqual(login.rawHeaders.filter(([n]) => n === 'x-twice'), [['x-twice', '1'], ['x-twice', '2']]);
    assert.ok(all[1].seq > login.seq);
    assert.deepEqual((await client.get('/__dev/requests?prefix=/api/')).json.requests.length, 1);
  });

  test('reset forgets sessions, rooms, rules and the record', async () => {
    await client.post('/api/login', { email: 'demo@zorvik.local', password: 'demo12345' });
    await client.post('/api/token', { room: 'x' });
    await client.post('/__dev/fail', { path: '/api/auth/config', status: 500 });
    assert.equal((await client.post('/__dev/reset', {})).status, 200);
    assert.equal((await client.get('/api/me')).status, 401);
    assert.equal((await client.get('/api/auth/config')).status, 200);
    const state = (await client.get('/__dev/state')).json;
    assert.deepEqual(state.rooms, []);
    assert.equal(state.sessions, 0);
    assert.deepEqual(backend.requests().map((r) => r.path), ['/api/me', '/api/auth/config']);
  });

  test('room setup and media hooks show up in the state', async () => {
    const made = await client.post('/__dev/room', { room: 'q', guestRoom: true, inviteCode: '12', expiresAt: 4102444800000 });
    assert.equal(made.json.room.invite_code, '12');
    await client.post('/__dev/media/joined', { room: 'q', identity: 'id-1', name: 'Ира' });
    const [room] = (await client.get('/__dev/state')).json.rooms;
    assert.deepEqual(room.participants, [{ identity: 'id-1', name: 'Ира' }]);
    assert.equal(room.guest_room, true);
    assert.equal(room.expires_at, '2100-01-01T00:00:00.000Z');
    const guest = await new Client(backend.origin, ca).post('/api/token', { room: 'q', inviteCode: '12' });
    assert.equal(guest.json.roomExpiresAt, 4102444800000);
    const ended = await client.post('/__dev/room-ended', { room: 'q' });
    assert.equal(ended.json.ended, true);
    assert.notEqual(ended.json.room.ended_at, null);
  });

  const bad = [
    { path: '/__dev/fail', body: { status: 500 }, error: 'Некорректное поле «path»' },
    { path: '/__dev/fail', body: { path: '/x', status: 99 }, error: 'Некорректное поле «status»' },
    { path: '/__dev/delay', body: { path: '/x' }, error: 'Некорректное поле «ms»' },
    { path: '/__dev/broadcast', body: {}, error: 'Некорректное поле «text»' },
    { path: '/__dev/media/joined', body: { room: 'r' }, error: 'Некорректное поле «identity»' },
    { path: '/__dev/room', body: { room: 'r', inviteCode: '12345' }, error: 'Некорректное поле «inviteCode»' },
  ];
  for (const c of bad) {
    test(`control input checked: ${c.path} ${JSON.stringify(c.body)}`, async () => {
      const res = await client.post(c.path, c.body);
      assert.equal(res.status, 400);
      assert.deepEqual(res.json, { error: c.error });
    });
  }
});
