import { SessionDescription } from '@livekit/protocol';
import {
  MediaStream,
  RTCPeerConnection,
  type RTCDataChannel,
  type RTCRtpCodecParameters,
  type RTCRtpTransceiver,
} from 'werift';
import type { PublishedTrack } from './publishedTrack.js';
import { peerConfig } from './peerConfig.js';
import { outgoingOffer, prepareRemoteOffer } from './sdp.js';
import { addCandidate } from './trickle.js';

export interface SubscriberEvents {
  sendOffer(offer: SessionDescription): void;
  connected(): void;
  failed(error: Error): void;
}

const ANSWER_TIMEOUT_MS = 10_000;
/** Changes that come together are offered together: the offer is made this long after the first. */
export const NEGOTIATE_DELAY_MS = 10;

const packetization = (c: RTCRtpCodecParameters) => /packetization-mode=(\d)/.exec(c.parameters ?? '')?.[1] ?? '0';

/**
 * Our end of the client's receiving connection: we offer (data channels first, then one section per
 * forwarded track), the client answers. Offers are one at a time; changes in between are batched.
 */
export class SubscriberTransport {
  readonly pc = new RTCPeerConnection(peerConfig());
  readonly reliable: RTCDataChannel;
  readonly lossy: RTCDataChannel;
  private offerId = 0;
  private awaitingAnswer = false;
  private again = false;
  private scheduled = false;
  private closed = false;
  private answerTimer: NodeJS.Timeout | null = null;
  /** The sections of the offer awaiting its answer. */
  private offered = new Set<RTCRtpTransceiver>();
  private readonly trackOfTransceiver = new Map<RTCRtpTransceiver, string>();
  /**
   * Every section ever added. werift may hand an inactive section's place to a new one and drop the
   * old object from its list; pc.close() then misses it and its report loop would run forever.
   */
  private readonly everAdded = new Set<RTCRtpTransceiver>();

  constructor(private readonly events: SubscriberEvents) {
    this.reliable = this.pc.createDataChannel('_reliable', { ordered: true });
    this.lossy = this.pc.createDataChannel('_lossy', { ordered: false, maxRetransmits: 0 });
    this.pc.connectionStateChange.subscribe((state) => {
      if (state === 'connected') this.events.connected();
    });
  }

  /** A send-only section for a published track, its stream id "PARTICIPANT_SID|TRACK_SID" as clients expect. */
  addTrack(track: PublishedTrack): RTCRtpTransceiver | null {
    const codec = this.codecFor(track);
    if (!codec) return null;
    const transceiver = this.pc.addTransceiver(track.kind, {
      direction: 'sendonly',
      streams: [new MediaStream({ id: `${track.ownerSid}|${track.sid}` })],
    });
    (transceiver.sender as { trackId: string }).trackId = track.sid;
    transceiver.codecs = [codec];
    this.trackOfTransceiver.set(transceiver, track.sid);
    this.everAdded.add(transceiver);
    this.negotiateSoon();
    return transceiver;
  }

  removeTrack(transceiver: RTCRtpTransceiver): void {
    this.trackOfTransceiver.delete(transceiver);
    if (this.closed) return;
    try {
      this.pc.removeTrack(transceiver.sender);
    } catch {
      return;
    }
    this.negotiateSoon();
  }

  /** The codec of our own set that carries the publisher's payloads unchanged. */
  private codecFor(track: PublishedTrack): RTCRtpCodecParameters | undefined {
    const source = track.codec;
    if (!source) return undefined;
    const own = this.pc.config.codecs[track.kind] ?? [];
    const same = own.filter((c) => c.mimeType.toLowerCase() === source.mimeType.toLowerCase());
    if (source.mimeType.toLowerCase() === 'video/h264') {
      return same.find((c) => packetization(c) === packetization(source)) ?? same[0];
    }
    return same[0];
  }

  negotiateSoon(): void {
    if (this.scheduled || this.closed) return;
    this.scheduled = true;
    setTimeout(() => {
      this.scheduled = false;
      void this.negotiate();
    }, NEGOTIATE_DELAY_MS);
  }

  private async negotiate(): Promise<void> {
    if (this.closed) return;
    if (this.awaitingAnswer) {
      this.again = true;
      return;
    }
    this.awaitingAnswer = true;
    try {
      this.offered = new Set(this.pc.getTransceivers());
      const offer = await this.pc.createOffer();
      await this.pc.setLocalDescription(offer);
      const midToTrackId: Record<string, string> = {};
      for (const [transceiver, sid] of this.trackOfTransceiver) if (transceiver.mid) midToTrackId[transceiver.mid] = sid;
      const sdp = outgoingOffer(this.pc.localDescription!.sdp);
      this.events.sendOffer(new SessionDescription({ type: 'offer', sdp, id: ++this.offerId, midToTrackId }));
      // a client that refused the offer never answers: later changes get their own offer
      this.answerTimer = setTimeout(() => {
        this.events.failed(new Error(`no answer to offer ${this.offerId}`));
        this.answered();
      }, ANSWER_TIMEOUT_MS);
      this.answerTimer.unref();
    } catch (err) {
      this.awaitingAnswer = false;
      this.events.failed(err as Error);
    }
  }

  async onAnswer(answer: SessionDescription): Promise<void> {
    if (!this.awaitingAnswer || (answer.id && answer.id !== this.offerId)) return;
    if (this.answerTimer) clearTimeout(this.answerTimer);
    try {
      await this.pc.setRemoteDescription({ type: 'answer', sdp: prepareRemoteOffer(answer.sdp) });
      // werift marks sections the answer does not mention as stopped, also those added after the
      // offer went out; they are merely waiting for the next offer
      for (const transceiver of this.pc.getTransceivers()) {
        if (!this.offered.has(transceiver) && this.trackOfTransceiver.has(transceiver)) {
          transceiver.stopped = false;
          transceiver.stopping = false;
        }
      }
    } catch (err) {
      this.events.failed(err as Error);
    }
    this.answered();
  }

  private answered(): void {
    this.answerTimer = null;
    this.awaitingAnswer = false;
    if (this.again) {
      this.again = false;
      void this.negotiate();
    }
  }

  addCandidate(candidateInit: string): Promise<void> {
    return addCandidate(this.pc, candidateInit);
  }

  /** Sends a data packet on the channel of that name, when it is open. */
  sendData(label: string, data: Uint8Array): void {
    const channel = label === '_lossy' ? this.lossy : this.reliable;
    if (channel.readyState !== 'open') return;
    try {
      channel.send(Buffer.from(data));
    } catch {
      // a closing channel: the packet is lost with it
    }
  }

  close(): void {
    this.closed = true;
    if (this.answerTimer) clearTimeout(this.answerTimer);
    for (const transceiver of this.everAdded) {
      transceiver.sender.stop();
      transceiver.receiver.stop();
    }
    this.everAdded.clear();
    this.pc.close().catch(() => {});
  }
}
