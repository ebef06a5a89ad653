// Real calls through the server: livekit-client 2.22.4 in Debian's chromium, fake camera and microphone.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { waitFor } from '@zorvik/testkit/wait';
import { startDevMedia } from '../dist/index.js';
import { launchBrowser, openParticipant, startPageServer, token } from './support.mjs';

let media;
let pages;
let browser;

before(async () => {
  media = await startDevMedia({ port: 0, backendOrigin: null });
  pages = await startPageServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await pages?.close();
  await media?.close();
});

/** Frames decoded per "identity/source" on each page, once every listed stream has passed `min`. */
async function framesPast(parties, wanted, min = 15) {
  return waitFor(`video decoded: ${JSON.stringify(wanted)}`, async () => {
    const frames = await Promise.all(parties.map((p) => p.call('framesDecoded')));
    const ok = wanted.every((keys, i) => keys.every((k) => (frames[i][k] ?? 0) > min));
    return ok && frames;
  }, { timeoutMs: 45_000 });
}

async function joinAll(room, identities) {
  const parties = [];
  for (const identity of identities) {
    const p = await openParticipant(browser, pages.origin);
    await p.call('join', media.url, await token({ identity, name: `Участник ${identity}`, room }));
    parties.push(p);
  }
  return parties;
}

describe('two participants', () => {
  let alice;
  let bob;
  before(async () => {
    [alice, bob] = await joinAll('pair', ['alice', 'bob']);
  });
  after(async () => {
    await alice?.close();
    await bob?.close();
  });

  it('see each other: names, counts, and each decodes the other camera', async () => {
    await framesPast([alice, bob], [['bob/camera'], ['alice/camera']]);
    const state = await alice.read(() => zc.state());
    assert.equal(state.state, 'connected');
    assert.equal(state.numParticipants, 2);
    assert.deepEqual(state.remotes.map((r) => [r.identity, r.name]), [['bob', 'Участник bob']]);
    assert.deepEqual(state.remotes[0].tracks.map((t) => t.source).sort(), ['camera', 'microphone']);
  });

  it('carry chat both ways, as a text stream and as the legacy packet, with the sender filled in', async () => {
    await alice.call('sendChat', 'Привет, Боб');
    await bob.call('sendChat', 'hi alice');
    const [atAlice, atBob] = await Promise.all(
      [alice, bob].map((p) => waitFor('chat', () => p.read(() => zc.chat.length && zc.legacyChat.length && [zc.chat, zc.legacyChat]), { timeoutMs: 30_000 })),
    );
    assert.deepEqual(atAlice, [[{ from: 'bob', message: 'hi alice' }], [{ from: 'bob', message: 'hi alice' }]]);
    assert.deepEqual(atBob, [[{ from: 'alice', message: 'Привет, Боб' }], [{ from: 'alice', message: 'Привет, Боб' }]]);
  });

  it('report the beeping microphone as speaking, and a muted one as silent', async () => {
    await waitFor('alice speaking at bob', () => bob.read(() => zc.speaking.alice === true), { timeoutMs: 30_000 });
    await alice.call('setMic', false);
    await waitFor('alice muted and silent at bob', () =>
      bob.read(() => zc.speaking.alice === false && zc.events.some((e) => e[0] === 'muted' && e[1] === 'alice')), { timeoutMs: 30_000 });
    await alice.call('setMic', true);
    await waitFor('alice speaking again', () => bob.read(() => zc.speaking.alice === true), { timeoutMs: 30_000 });
  });

  it('forward one layer per subscriber, the one that fits the shown size', async () => {
    // the pages show remote video at 320x180: the smallest layer is enough
    await waitFor('bob gets the small layer', async () => {
      const bobState = (await media.state()).rooms[0].participants.find((p) => p.identity === 'bob');
      return bobState.subscriptions.some((s) => s.layer === 'q');
    }, { timeoutMs: 30_000 });
    await bob.page.evaluate(() => {
      for (const v of document.querySelectorAll('video')) Object.assign(v.style, { width: '1280px', height: '720px' });
    });
    const size = await waitFor('bob decodes the large layer', () =>
      bob.read(async () => {
        const pub = zc.room.getParticipantByIdentity('alice').getTrackPublication('camera');
        let out = null;
        (await pub.videoTrack.receiver.getStats()).forEach((s) => {
          if (s.type === 'inbound-rtp' && s.frameWidth === 1280) out = { width: s.frameWidth, frames: s.framesDecoded };
        });
        return out;
      }), { timeoutMs: 30_000 });
    const later = await waitFor('frames go on after the switch', () =>
      bob.call('framesDecoded').then((f) => f['alice/camera'] > size.frames + 20 && f), { timeoutMs: 30_000 });
    assert.ok(later['alice/camera'] > size.frames);
  });

  it('go on after a lost signalling connection: the client joins afresh and media flow again', async () => {
    const before = (await bob.call('framesDecoded'))['alice/camera'];
    await alice.page.evaluate(() => {
      zc.room.once('reconnected', () => zc.events.push(['reconnected']));
      return zc.room.simulateScenario('signal-reconnect');
    });
    await waitFor('alice reconnected', () => alice.read(() => zc.events.some((e) => e[0] === 'reconnected')), { timeoutMs: 30_000 });
    // new sections on both sides; the old ones at bob's end are inactive now
    await waitFor('video both ways again', async () => {
      const [atAlice, atBob] = await Promise.all([alice.call('framesDecoded'), bob.call('framesDecoded')]);
      return atAlice['bob/camera'] > 15 && atBob['alice/camera'] > 15 && atBob['alice/camera'] !== before;
    }, { timeoutMs: 45_000 });
    assert.equal(await bob.read(() => zc.room.numParticipants), 2);
  });

  it('see an unpublished camera go, and a participant leave', async () => {
    await alice.call('unpublishCamera');
    await waitFor('camera gone at bob', () =>
      bob.read(() => zc.events.some((e) => e[0] === 'unpublished' && e[1] === 'alice' && e[2] === 'camera')), { timeoutMs: 30_000 });
    const remaining = await bob.read(() => zc.state().remotes[0].tracks.map((t) => t.source));
    assert.deepEqual(remaining, ['microphone']);
    await alice.call('leave');
    await waitFor('alice gone at bob', () =>
      bob.read(() => zc.events.some((e) => e[0] === 'left' && e[1] === 'alice') && zc.room.numParticipants === 1), { timeoutMs: 30_000 });
    const rooms = (await media.state()).rooms;
    assert.deepEqual(rooms.find((r) => r.name === 'pair').participants.map((p) => p.identity), ['bob']);
  });
});

describe('three participants', () => {
  it('each decodes the other two cameras and a shared screen; a leaver is counted out', async () => {
    const parties = await joinAll('trio', ['ann', 'ben', 'cid']);
    try {
      const [ann, ben, cid] = parties;
      await ann.call('shareScreen', true);
      await framesPast(parties, [
        ['ben/camera', 'cid/camera'],
        ['ann/camera', 'cid/camera', 'ann/screen_share'],
        ['ann/camera', 'ben/camera', 'ann/screen_share'],
      ]);
      assert.equal(await cid.read(() => zc.room.numParticipants), 3);
      await ann.call('shareScreen', false);
      await waitFor('screen share gone', () =>
        cid.read(() => zc.events.some((e) => e[0] === 'unpublished' && e[2] === 'screen_share')), { timeoutMs: 30_000 });
      await ben.close();
      await waitFor('ben counted out', () =>
        cid.read(() => zc.room.numParticipants === 2 && zc.events.some((e) => e[0] === 'left' && e[1] === 'ben')), { timeoutMs: 30_000 });
    } finally {
      for (const p of parties) await p.close();
    }
  });
});

describe('the codec the client asks for', () => {
  // VP8 is the default of every other test; H.264 goes as simulcast, VP9 and AV1 as one scalable stream.
  for (const [codec, mime] of [
    ['h264', 'video/H264'],
    ['vp9', 'video/VP9'],
    ['av1', 'video/AV1'],
  ]) {
    it(`${codec}: published in it and decoded at the other end`, async () => {
      const parties = [];
      try {
        for (const identity of ['x', 'y']) {
          const p = await openParticipant(browser, pages.origin);
          parties.push(p);
          await p.call('join', media.url, await token({ identity, room: `codec-${codec}` }), { codec });
        }
        await framesPast(parties, [['y/camera'], ['x/camera']]);
        const room = (await media.state()).rooms.find((r) => r.name === `codec-${codec}`);
        for (const p of room.participants) {
          assert.equal(p.tracks.find((t) => t.kind === 'video').mimeType, mime);
        }
      } finally {
        for (const p of parties) await p.close();
      }
    });
  }
});
