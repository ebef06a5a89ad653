// The receiving connection against a second werift peer: offers one at a time, sections added while
// an offer is out, and a close that stops every sender (a running one would keep the process alive).
import assert from 'node:assert/strict';
import { it } from 'node:test';
import { waitFor } from '@zorvik/testkit/wait';
import { SessionDescription } from '@livekit/protocol';
import { RTCPeerConnection } from 'werift';
import { peerConfig } from '../dist/peerConfig.js';
import { NEGOTIATE_DELAY_MS, SubscriberTransport } from '../dist/subscriber.js';

const track = (sid, kind, mimeType) => ({ sid, kind, ownerSid: 'PA_owner', codec: { mimeType } });

async function answer(client, offer) {
  await client.setRemoteDescription({ type: 'offer', sdp: offer.sdp });
  await client.setLocalDescription(await client.createAnswer());
  return new SessionDescription({ type: 'answer', sdp: client.localDescription.sdp, id: offer.id });
}

it('a section added while an offer is out comes in the next offer, live, and close stops every sender', async () => {
  const offers = [];
  const failures = [];
  const sub = new SubscriberTransport({
    sendOffer: (o) => offers.push(o),
    connected: () => {},
    failed: (e) => failures.push(e.message),
  });
  const client = new RTCPeerConnection(peerConfig());
  try {
    sub.addTrack(track('TR_audio', 'audio', 'audio/opus'));
    await waitFor('first offer', () => offers.length === 1, { timeoutMs: 5000 });
    assert.match(offers[0].sdp, /a=msid:PA_owner\|TR_audio TR_audio/);
    assert.deepEqual(Object.values(offers[0].midToTrackId), ['TR_audio']);

    const video = sub.addTrack(track('TR_video', 'video', 'video/VP8'));
    // Well past the delayed negotiation of the new track, which finds the first offer unanswered.
    await new Promise((r) => setTimeout(r, 5 * NEGOTIATE_DELAY_MS));
    assert.equal(offers.length, 1, 'no second offer while the first is unanswered');
    await sub.onAnswer(await answer(client, offers[0]));

    await waitFor('second offer', () => offers.length === 2, { timeoutMs: 5000 });
    assert.equal(offers[1].id, offers[0].id + 1);
    assert.match(offers[1].sdp, /a=msid:PA_owner\|TR_video TR_video/);
    assert.match(offers[1].sdp, /a=rtpmap:96 VP8\/90000/);
    assert.equal(video.stopped, false);
    await sub.onAnswer(await answer(client, offers[1]));
    assert.equal(video.currentDirection, 'sendonly');

    sub.removeTrack(video);
    await waitFor('third offer', () => offers.length === 3, { timeoutMs: 5000 });
    // the section stays in the bundle, inactive, with a port: a rejected first section would fail the offer
    assert.match(offers[2].sdp, /m=video 9 [^\r\n]*\r\n(?:[^m][^\r\n]*\r\n)*a=inactive/);
    assert.doesNotMatch(offers[2].sdp, /m=\w+ 0 /);
    await sub.onAnswer(await answer(client, offers[2]));

    const senders = sub.pc.getTransceivers().map((t) => t.sender);
    sub.close();
    assert.ok(senders.length >= 2);
    assert.deepEqual(senders.map((s) => s.stopped), senders.map(() => true));
    assert.deepEqual(failures, []);
  } finally {
    sub.close();
    await client.close();
  }
});
