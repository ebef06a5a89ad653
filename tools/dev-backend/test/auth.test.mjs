import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { Client, start } from './support.mjs';

describe('password sign-in and sessions', () => {
  let backend, ca;
  before(async () => ({ backend, ca } = await start()));
  after(() => backend.close());

  test('listens on 127.0.0.1 only, and speaks HTTPS only', async () => {
    const connect = (host) =>
      new Promise((resolve) => {
        const socket = net.connect(backend.port, host);
        socket.on('connect', () => resolve('open') || socket.destroy());
        socket.on('error', (e) => resolve(e.code));
      });
    assert.equal(await connect('127.0.0.1'), 'open');
    assert.equal(await connect('127.0.0.2'), 'ECONNREFUSED');
    const plain = await fetch(`http://127.0.0.1:${backend.port}/api/auth/config`).catch((e) => e);
    assert.ok(plain instanceof Error, 'a plain HTTP request gets no answer');
  });

  test('auth config offers both sign-in kinds', async () => {
    const res = await new Client(backend.origin, ca).get('/api/auth/config');
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { ssoEnabled: true, passwordEnabled: true });
  });

  test('sign-in sets a secure session cookie; /api/me reads it; logout ends it', async () => {
    const client = new Client(backend.origin, ca);
    assert.equal((await client.get('/api/me')).status, 401);

    const login = await client.post('/api/login', { email: '  Demo@Zorvik.local ', password: 'demo12345' });
    assert.equal(login.status, 200);
    assert.deepEqual(login.json.employee, { id: 'emp-1', email: 'demo@zorvik.local', name: 'Анна Смирнова', role: 'employee' });
    const cookie = login.headers['set-cookie'][0];
    assert.match(cookie, /^zc_session=[\w-]{40,}; Path=\/; HttpOnly; Secure; SameSite=Lax$/);

    const me = await client.get('/api/me');
    assert.equal(me.status, 200);
    assert.equal(me.json.employee.name, 'Анна Смирнова');
    assert.equal((await client.get('/api/sso/me')).status, 401, 'a password session is no SSO session');

    const stale = new Client(backend.origin, ca);
    stale.jar = new Map(client.jar);
    const out = await client.send('POST', '/api/logout');
    assert.equal(out.status, 200);
    assert.match(out.headers['set-cookie'][0], /^zc_session=; .*Max-Age=0/);
    assert.equal((await stale.get('/api/me')).status, 401, 'the old cookie is dead on the server too');
  });

  test('the admin account has the admin role', async () => {
    const res = await new Client(backend.origin, ca).post('/api/login', { email: 'admin@zorvik.local', password: 'admin12345' });
    assert.equal(res.json.employee.role, 'admin');
  });

  const failures = [
    { title: 'wrong password', body: { email: 'demo@zorvik.local', password: 'demo1234' }, status: 401, error: 'Неверный e-mail или пароль' },
    { title: 'unknown e-mail', body: { email: 'nobody@zorvik.local', password: 'demo12345' }, status: 401, error: 'Неверный e-mail или пароль' },
    { title: 'password of spaces is not trimmed', body: { email: 'demo@zorvik.local', password: ' demo12345 ' }, status: 401, error: 'Неверный e-mail или пароль' },
    { title: 'empty e-mail', body: { email: ' ', password: 'x' }, status: 400, error: 'Укажите e-mail и пароль' },
    { title: 'no body', body: '', status: 400, error: 'Укажите e-mail и пароль' },
    { title: 'not JSON', body: 'email=demo', status: 400, error: 'Некорректный запрос: ожидается JSON-объект' },
    { title: 'a JSON array', body: '[]', status: 400, error: 'Некорректный запрос: ожидается JSON-объект' },
    { title: 'password of the wrong type', body: { email: 'demo@zorvik.local', password: 12345 }, status: 400, error: 'Некорректное поле «password»' },
  ];
  for (const c of failures) {
    test(`sign-in refused: ${c.title}`, async () => {
      const res = await new Client(backend.origin, ca).post('/api/login', c.body);
      assert.equal(res.status, c.status);
      assert.deepEqual(res.json, { error: c.error });
      assert.equal(res.headers['set-cookie'], undefined);
    });
  }

  test('unknown API paths and wrong methods answer in the error shape', async () => {
    const client = new Client(backend.origin, ca);
    const missing = await client.get('/api/nothing');
    assert.equal(missing.status, 404);
    assert.deepEqual(missing.json, { error: 'Не найдено' });
    const wrong = await client.post('/api/me', {});
    assert.equal(wrong.status, 405);
    assert.equal(wrong.headers.allow, 'GET, HEAD');
    assert.deepEqual(wrong.json, { error: 'Метод не поддерживается' });
  });

  test('a body over 1 MiB is refused with 413', async () => {
    const res = await new Client(backend.origin, ca).post('/api/login', 'x'.repeat(1024 * 1024 + 1));
    assert.equal(res.status, 413);
    assert.deepEqual(res.json, { error: 'Слишком большой запрос' });
  });
});
