import { RtpHeader, RtpPacket, type RTCRtpTransceiver } from 'werift';
import { isKeyframeStart } from './keyframe.js';
import { dependencyDescriptorId, type PublishedTrack } from './publishedTrack.js';

const SEQ_MOD = 0x10000;
const newer = (a: number, b: number) => a !== b && ((a - b + SEQ_MOD) % SEQ_MOD) < 0x8000;

/**
 * One published track as one subscriber receives it: a single layer, with sequence numbers and
 * timestamps kept continuous across layer switches (a switch waits for the new layer's key frame).
 * werift's sender puts in the subscriber's SSRC and payload type.
 */
export class DownTrack {
  /** The layer being forwarded, and the one wanted next. */
  private current: string | null = null;
  private target: string | null = null;
  private seqOffset = 0;
  private tsOffset = 0;
  private lastSeq: number | null = null;
  private lastTs = 0;
  private lastSentAt = 0;
  /** The subscriber hides the video (adaptive stream) or asked not to get it. */
  private disabled = false;
  private maxWidth: number | null = null;

  constructor(
    readonly track: PublishedTrack,
    readonly transceiver: RTCRtpTransceiver,
  ) {
    transceiver.sender.onPictureLossIndication.subscribe(() => this.track.requestKeyframe(this.current ?? this.target));
  }

  /** The layer now forwarded ('' for a track without layers), null before the first key frame. */
  get layer(): string | null {
    return this.current;
  }

  get sender() {
    return this.transceiver.sender;
  }

  /** What the subscriber asked for: whether to send at all, and the size it shows the video at. */
  setSettings(disabled: boolean, width: number | null): void {
    const wasDisabled = this.disabled;
    this.disabled = disabled;
    this.maxWidth = width && width > 0 ? width : null;
    if (wasDisabled && !disabled) this.current = null;
    this.reselect();
  }

  /** Picks the layer to forward from what arrives now; asks for a key frame when it changes. */
  reselect(now = Date.now()): void {
    if (this.track.kind === 'audio' || this.disabled) return;
    const want = this.track.pickLayer(this.maxWidth, now);
    this.target = want;
    if (want !== null && want !== this.current) this.track.requestKeyframe(want, now);
  }

  push(key: string, packet: RtpPacket): void {
    if (this.disabled) return;
    if (this.track.kind === 'audio') {
      if (this.current === null) this.switchTo(key, packet);
      if (key === this.current) this.forward(packet);
      return;
    }
    // The current layer goes on until the wanted one's key frame arrives.
    if (key === this.current) return this.forward(packet);
    if (this.target === null) this.reselect();
    if (key === this.target && isKeyframeStart(this.track.mimeType, packet.payload)) {
      this.switchTo(key, packet);
      this.forward(packet);
    }
  }

  private switchTo(key: string, packet: RtpPacket): void {
    this.current = key;
    const { sequenceNumber, timestamp } = packet.header;
    if (this.lastSeq === null) {
      this.seqOffset = 0;
      this.tsOffset = 0;
      return;
    }
    const clock = this.track.kind === 'audio' ? 48 : 90;
    const elapsed = Math.max(1, Math.round((Date.now() - this.lastSentAt) * clock));
    this.seqOffset = (this.lastSeq + 1 - sequenceNumber + SEQ_MOD * 2) % SEQ_MOD;
    this.tsOffset = (this.lastTs + elapsed - timestamp + 0x100000000 * 2) % 0x100000000;
  }

  private forward(packet: RtpPacket): void {
    // The publisher's extension ids mean nothing here; only the dependency descriptor goes on, renumbered.
    const extensions = [];
    const ddIn = this.track.ddExtensionId;
    const ddOut = ddIn === null ? null : dependencyDescriptorId(this.transceiver);
    if (ddIn !== null && ddOut !== null) {
      const dd = packet.header.extensions.find((e) => e.id === ddIn);
      if (dd) extensions.push({ id: ddOut, payload: dd.payload });
    }
    const header = new RtpHeader({
      ...packet.header,
      extension: false,
      extensions,
      sequenceNumber: (packet.header.sequenceNumber + this.seqOffset) % SEQ_MOD,
      timestamp: (packet.header.timestamp + this.tsOffset) % 0x100000000,
    });
    if (this.lastSeq === null || newer(header.sequenceNumber, this.lastSeq)) {
      this.lastSeq = header.sequenceNumber;
      this.lastTs = header.timestamp;
      this.lastSentAt = Date.now();
    }
    this.sender.sendRtp(new RtpPacket(header, packet.payload)).catch(() => {});
  }
}
