import { RTP_EXTENSION_URI, rtpHeaderExtensionsParser, type RTCPeerConnection, type RtpPacket } from 'werift';

interface Router {
  ssrcTable: Record<number, { type?: string; handleRtpByRid(p: RtpPacket, rid: string, ext: unknown): void }>;
  extIdUriMap: Record<number, string>;
  routeRtp: (packet: RtpPacket) => void;
}

/**
 * werift keeps one table of simulcast stream ids for a whole connection, so a camera and a screen
 * share that both send layers "q" and "f" on one publisher connection would land on one receiver.
 * This routes every packet that names its layer by the section (sdes:mid) it belongs to, and pins
 * its SSRC to that section's receiver; later packets without the names follow the SSRC as before.
 */
export function routeSimulcastByMid(pc: RTCPeerConnection): void {
  const router = (pc as unknown as { router: Router }).router;
  const original = router.routeRtp;
  router.routeRtp = (packet) => {
    if (!packet.header.extension) return original(packet);
    const ext = rtpHeaderExtensionsParser(packet.header.extensions, router.extIdUriMap) as Record<string, unknown>;
    const rid = ext[RTP_EXTENSION_URI.sdesRTPStreamID];
    if (typeof rid !== 'string') return original(packet);
    let receiver = router.ssrcTable[packet.header.ssrc];
    if (!receiver || receiver.type !== 'receiver') {
      const mid = ext[RTP_EXTENSION_URI.sdesMid];
      const transceiver = pc.getTransceivers().find((t) => t.mid === mid);
      if (!transceiver) return;
      receiver = transceiver.receiver as unknown as Router['ssrcTable'][number];
      router.ssrcTable[packet.header.ssrc] = receiver;
    }
    receiver.handleRtpByRid(packet, rid, ext);
  };
}
