import { SessionDescription } from '@livekit/protocol';
import { RTCPeerConnection, type RTCDataChannel, type RTCRtpTransceiver } from 'werift';
import { peerConfig } from './peerConfig.js';
import { routeSimulcastByMid } from './rtpRouting.js';
import { loopbackOnly, prepareRemoteOffer, sections, type SectionInfo } from './sdp.js';
import { addCandidate } from './trickle.js';

export interface PublisherEvents {
  sendAnswer(answer: SessionDescription): void;
  /** The codec ("video/vp9") the client asked to publish a section's track with, when it said. */
  preferredCodec(section: SectionInfo): string | undefined;
  /** After each applied offer: the sections it has and werift's transceivers for them. */
  negotiated(sections: SectionInfo[], transceivers: RTCRtpTransceiver[]): void;
  data(label: string, data: Buffer): void;
  failed(error: Error): void;
}

/** Our end of the client's publishing connection: the client offers, we answer. */
export class PublisherTransport {
  readonly pc = new RTCPeerConnection(peerConfig());

  constructor(private readonly events: PublisherEvents) {
    routeSimulcastByMid(this.pc);
    this.pc.onDataChannel.subscribe((channel: RTCDataChannel) => {
      channel.onMessage.subscribe((data) => {
        if (typeof data !== 'string') this.events.data(channel.label, data);
      });
    });
  }

  async onOffer(offer: SessionDescription): Promise<void> {
    try {
      await this.pc.setRemoteDescription({ type: 'offer', sdp: prepareRemoteOffer(offer.sdp) });
      const offered = sections(offer.sdp);
      this.putPreferredFirst(offered);
      const answer = await this.pc.createAnswer();
      await this.pc.setLocalDescription(answer);
      const sdp = loopbackOnly(this.pc.localDescription!.sdp);
      this.events.sendAnswer(new SessionDescription({ type: 'answer', sdp, id: offer.id }));
      this.events.negotiated(offered, this.pc.getTransceivers());
    } catch (err) {
      this.events.failed(err as Error);
    }
  }

  /**
   * The client does not order its offer's codecs: like LiveKit, the answer puts the codec asked for
   * in AddTrackRequest first, and the browser sends what the answer lists first.
   */
  private putPreferredFirst(offered: SectionInfo[]): void {
    for (const section of offered) {
      const mime = this.events.preferredCodec(section)?.toLowerCase();
      const transceiver = this.pc.getTransceivers().find((t) => t.mid === section.mid);
      if (!mime || !transceiver) continue;
      const wanted = transceiver.codecs.filter((c) => c.mimeType.toLowerCase() === mime);
      if (wanted.length === 0) continue;
      transceiver.codecs = [...wanted, ...transceiver.codecs.filter((c) => !wanted.includes(c))];
    }
  }

  addCandidate(candidateInit: string): Promise<void> {
    return addCandidate(this.pc, candidateInit);
  }

  close(): void {
    this.pc.close().catch(() => {});
  }
}
