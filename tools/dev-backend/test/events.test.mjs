import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { Client, openEvents, start } from './support.mjs';

describe('event channel', () => {
  let backend, ca;
  before(async () => ({ backend, ca } = await start()));
  after(() => backend.close());

  test('every connection gets hello; a broadcast reaches all, as text frames', async () => {
    const a = await openEvents(backend, ca);
    const b = await openEvents(backend, ca);
    assert.deepEqual(await a.waitFor(1), ['{"type":"hello"}']);
    await b.waitFor(1);
    const sent = await new Client(backend.origin, ca).post('/__dev/broadcast', { text: 'not json {' });
    assert.deepEqual(sent.json, { ok: true, sent: 2 });
    assert.equal((await a.waitFor(2))[1], 'not json {');
    assert.equal((await b.waitFor(2))[1], 'not json {');
    assert.equal(backend.broadcast('{"type":"x"}'), 2);
    assert.equal((await a.waitFor(3))[2], '{"type":"x"}');
    a.close();
    b.close();
  });

  test('the media server hook announces a room once, with its organizer', async () => {
    const ev = await openEvents(backend, ca);
    await ev.waitFor(1);
    const client = new Client(backend.origin, ca);
    const first = await client.post('/__dev/room-started', { room: 'Совещание', organizer: 'Ольга' });
    assert.equal(first.json.started, true);
    const second = await client.post('/__dev/room-started', { room: 'Совещание' });
    assert.equal(second.json.started, false);
    backend.broadcast('end');
    const [, started, marker] = await ev.waitFor(3);
    assert.deepEqual(JSON.parse(started), { type: 'room_started', room: 'Совещание', organizer: 'Ольга' });
    assert.equal(marker, 'end');
    ev.close();
  });

  test('a fail rule refuses the handshake with its status; other upgrade paths get 404', async () => {
    backend.reset();
    const client = new Client(backend.origin, ca);
    await client.post('/__dev/fail', { path: '/ws-events', status: 401, body: 'нет', times: 1 });
    const status = (url) =>
      new Promise((resolve) => {
        const ws = new WebSocket(url, { ca });
        ws.on('unexpected-response', (_req, res) => resolve(res.statusCode));
        ws.on('open', () => {
          ws.terminate();
          resolve(101);
        });
        ws.on('error', () => {});
      });
    assert.equal(await status(backend.eventsUrl), 401);
    assert.equal(await status(backend.eventsUrl), 101, 'the rule was for one time');
    assert.equal(await status(backend.eventsUrl.replace('/ws-events', '/other')), 404);
    const recorded = backend.requests('/ws-events');
    assert.equal(recorded.length, 2);
    assert.equal(recorded[0].headers.upgrade, 'websocket');
  });
});
