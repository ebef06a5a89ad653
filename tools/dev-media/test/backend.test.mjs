// With the development backend: it mints the tokens, hears of joins and leaves, and ending a room
// disconnects whoever is still in it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { after, before, it } from 'node:test';
import { startBackend } from '@zorvik/testkit/devServers';
import { waitFor } from '@zorvik/testkit/wait';
import { startDevMedia } from '../dist/index.js';
import { launchBrowser, openParticipant, startPageServer } from './support.mjs';

let backend;
let media;
let pages;
let browser;
let ca;

function api(method, target, body) {
  return new Promise((resolve, reject) => {
    const req = https.request(new URL(target, backend.origin), {
      method,
      ca,
      agent: false,
      headers: body ? { 'content-type': 'application/json' } : {},
    });
    req.on('response', (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(Buffer.concat(chunks).toString() || 'null') }));
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

const participantsOf = async (room) =>
  (await api('GET', '/__dev/state')).json.rooms
    .filter((r) => r.name === room && r.ended_at === null)
    .flatMap((r) => r.participants.map((p) => p.name))
    .sort();

before(async () => {
  // the media server's port must be known to the backend and the backend's to the media server
  media = await startDevMedia({ port: 0, backendOrigin: null });
  const mediaUrl = media.url;
  await media.close();
  backend = await startBackend({ port: 0, mediaUrl: `ws://127.0.0.1:${new URL(mediaUrl).port}` });
  ca = readFileSync(backend.caFile);
  media = await startDevMedia({ port: Number(new URL(mediaUrl).port), backendOrigin: backend.origin, caFile: backend.caFile });
  pages = await startPageServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await pages?.close();
  await media?.close();
  await backend?.close();
});

it('tokens from the backend work; joins and leaves reach it; ending the room disconnects the last one', async () => {
  const room = 'конец-звонка';
  const access = [];
  for (const displayName of ['Анна', 'Борис']) {
    const res = await api('POST', '/api/token', { room, displayName });
    assert.equal(res.status, 200);
    assert.equal(res.json.serverUrl, `ws://127.0.0.1:${media.port}`);
    access.push(res.json);
  }
  const [anna, boris] = [await openParticipant(browser, pages.origin), await openParticipant(browser, pages.origin)];
  await anna.call('join', access[0].serverUrl, access[0].token, { publish: false });
  await boris.call('join', access[1].serverUrl, access[1].token, { publish: false });
  await waitFor('both at the backend', async () => (await participantsOf(room)).length === 2, { timeoutMs: 30_000 });
  assert.deepEqual(await participantsOf(room), ['Анна', 'Борис']);

  assert.equal((await api('POST', '/api/room/end', { room })).status, 409);
  assert.equal(await anna.read(() => zc.room.state), 'connected');

  await boris.call('leave');
  await waitFor('Борис left at the backend', async () => (await participantsOf(room)).length === 1, { timeoutMs: 30_000 });
  const ended = await api('POST', '/api/room/end', { room });
  assert.equal(ended.status, 200);
  // the answer comes once the media server has disconnected her
  await waitFor('Анна disconnected', () => anna.read(() => zc.events.find((e) => e[0] === 'disconnected')), { timeoutMs: 30_000 });
  const reason = await anna.read(() => zc.events.find((e) => e[0] === 'disconnected')[1]);
  assert.equal(reason, 5 /* ROOM_DELETED */);
  assert.deepEqual((await media.state()).rooms, []);
  await anna.close();
  await boris.close();
});
