// What the server refuses, and how: the answers livekit-client reads to tell a bad token from a missing path.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { startDevMedia } from '../dist/index.js';
import { launchBrowser, openParticipant, startPageServer, token } from './support.mjs';

let media;
let base;

before(async () => {
  media = await startDevMedia({ port: 0, backendOrigin: null });
  base = `http://127.0.0.1:${media.port}`;
});
after(() => media?.close());

/** The status of a websocket upgrade: 101 when it opened. */
function upgradeStatus(path) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${media.port}${path}`);
    ws.once('open', () => {
      ws.terminate();
      resolve(101);
    });
    ws.once('unexpected-response', (_req, res) => {
      res.resume();
      resolve(res.statusCode);
    });
    ws.once('error', (err) => (err.message.startsWith('Unexpected server response') ? undefined : reject(err)));
  });
}

const q = (t) => `access_token=${encodeURIComponent(t)}`;

describe('tokens and paths', () => {
  const cases = [
    ['a good token', () => token({ identity: 'u1' }), 101, 200],
    ['another secret', () => token({ identity: 'u1', secret: 'x'.repeat(40) }), 401, 401],
    ['another key', () => token({ identity: 'u1', key: 'otherkey' }), 401, 401],
    ['an expired token', () => token({ identity: 'u1', ttl: Math.floor(Date.now() / 1000) - 60 }), 401, 401],
    ['no room grant', () => token({ identity: 'u1', grant: { roomJoin: false } }), 401, 401],
    ['no token', async () => '', 401, 401],
  ];
  for (const [name, make, upgrade, validate] of cases) {
    it(`${name}: upgrade ${upgrade}, validate ${validate}`, async () => {
      const t = await make();
      assert.equal(await upgradeStatus(`/rtc?${q(t)}&protocol=16`), upgrade);
      const res = await fetch(`${base}/rtc/validate?${q(t)}`);
      assert.equal(res.status, validate);
      assert.equal(res.headers.get('access-control-allow-origin'), '*');
      if (validate === 401) assert.match(await res.text(), /invalid token|permissions denied|no access token/);
    });
  }

  it('answers /rtc/v1 with 404 on both the socket and its validation, readable across origins', async () => {
    const t = await token({ identity: 'u2' });
    assert.equal(await upgradeStatus(`/rtc/v1?${q(t)}`), 404);
    const res = await fetch(`${base}/rtc/v1/validate?${q(t)}`);
    assert.equal(res.status, 404);
    assert.equal(res.headers.get('access-control-allow-origin'), '*');
    assert.doesNotMatch(await res.text(), /requested room does not exist/);
  });
});

describe('livekit-client against the server', () => {
  let pages;
  let browser;
  let party;
  before(async () => {
    pages = await startPageServer();
    browser = await launchBrowser();
    party = await openParticipant(browser, pages.origin);
  });
  after(async () => {
    await browser?.close();
    await pages?.close();
  });

  it('falls back from /rtc/v1 and connects with a good token', async () => {
    assert.deepEqual(await party.call('tryJoin', media.url, await token({ identity: 'ok' })), { ok: true });
  });

  it('reports a bad token as not allowed, with the status 401', async () => {
    const bad = await token({ identity: 'bad', secret: 'y'.repeat(40) });
    const result = await party.call('tryJoin', media.url, bad);
    assert.equal(result.ok, false);
    assert.equal(result.reason, 'NotAllowed');
    assert.equal(result.status, 401);
    assert.match(result.message, /invalid token/);
  });
});
