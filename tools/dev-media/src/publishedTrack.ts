import { TrackInfo, TrackType, VideoQuality } from '@livekit/protocol';
import {
  RTP_EXTENSION_URI,
  type MediaStreamTrack,
  type RTCRtpCodecParameters,
  type RTCRtpTransceiver,
  type RtpPacket,
} from 'werift';
import type { DownTrack } from './downTrack.js';
import { SpeakerMeter } from './speakers.js';

/** A simulcast layer (or the one stream) of a published track, keyed by its rid ('' when there is none). */
interface Layer {
  key: string;
  ssrc: number;
  lastAt: number;
}

const QUALITY_OF_RID: Record<string, VideoQuality> = { q: VideoQuality.LOW, h: VideoQuality.MEDIUM, f: VideoQuality.HIGH };
/** A layer that sent nothing for this long is taken as switched off by its sender. */
const LAYER_ALIVE_MS = 1500;
const KEYFRAME_REQUEST_GAP_MS = 300;

export function dependencyDescriptorId(transceiver: RTCRtpTransceiver): number | null {
  return transceiver.headerExtensions.find((e) => e.uri === RTP_EXTENSION_URI.dependencyDescriptor)?.id ?? null;
}

/** One track a participant publishes: its announced info, the receiver behind it and its subscribers. */
export class PublishedTrack {
  transceiver: RTCRtpTransceiver | null = null;
  codec: RTCRtpCodecParameters | null = null;
  /** The publisher's header extension id of the dependency descriptor, when negotiated. */
  ddExtensionId: number | null = null;
  readonly downTracks = new Set<DownTrack>();
  readonly meter: SpeakerMeter | null;
  private readonly layers = new Map<string, Layer>();
  private readonly attached = new Set<string>();
  private readonly lastKeyframeRequest = new Map<number, number>();

  constructor(
    readonly info: TrackInfo,
    readonly ownerSid: string,
    readonly ownerIdentity: string,
  ) {
    this.meter = info.type === TrackType.AUDIO ? new SpeakerMeter() : null;
  }

  get sid(): string {
    return this.info.sid;
  }

  get kind(): 'audio' | 'video' {
    return this.info.type === TrackType.AUDIO ? 'audio' : 'video';
  }

  get mimeType(): string {
    return this.codec?.mimeType ?? '';
  }

  /** Media arrive: the publisher's section for this track has been negotiated. */
  bind(transceiver: RTCRtpTransceiver): void {
    this.transceiver = transceiver;
    this.codec = transceiver.codecs[0] ?? null;
    this.info.mid = transceiver.mid ?? '';
    this.ddExtensionId = dependencyDescriptorId(transceiver);
    if (this.codec) {
      this.info.mimeType = this.codec.mimeType;
      for (const c of this.info.codecs) c.mimeType ||= this.codec.mimeType;
    }
    this.attachReceiverTracks();
  }

  /** Listens to every stream werift made for the section (one per simulcast layer); again after each renegotiation. */
  attachReceiverTracks(): void {
    for (const track of this.transceiver?.receiver.tracks ?? []) {
      if (this.attached.has(track.uuid)) continue;
      this.attached.add(track.uuid);
      track.onReceiveRtp.subscribe((packet, ext) => this.onRtp(track, packet, ext));
    }
  }

  private onRtp(track: MediaStreamTrack, packet: RtpPacket, ext?: Record<string, unknown>): void {
    const key = track.rid ?? '';
    const now = Date.now();
    let layer = this.layers.get(key);
    if (!layer) {
      layer = { key, ssrc: packet.header.ssrc, lastAt: now };
      this.layers.set(key, layer);
    }
    layer.ssrc = packet.header.ssrc;
    layer.lastAt = now;
    if (this.meter && !this.info.muted) {
      const level = ext?.[RTP_EXTENSION_URI.audioLevelIndication] as { level?: number } | undefined;
      if (typeof level?.level === 'number') this.meter.observe(level.level, now);
    }
    for (const down of this.downTracks) down.push(key, packet);
  }

  /** The width a layer sends, from what the publisher announced; unknown layers sort by rid. */
  private layerWidth(key: string): number {
    if (key === '') return this.info.width || 1;
    const quality = QUALITY_OF_RID[key];
    const announced = this.info.layers.find((l) => l.quality === quality || l.rid === key);
    return announced?.width || (quality ?? 0) + 1;
  }

  /**
   * The layer a subscriber should get: the smallest live one at least as wide as it shows the
   * video, the widest live one when it shows it larger or did not say; null while nothing arrives.
   */
  pickLayer(maxWidth: number | null, now = Date.now()): string | null {
    const alive = [...this.layers.values()].filter((l) => now - l.lastAt < LAYER_ALIVE_MS);
    if (alive.length === 0) return null;
    alive.sort((a, b) => this.layerWidth(a.key) - this.layerWidth(b.key));
    if (!maxWidth) return alive.at(-1)!.key;
    return (alive.find((l) => this.layerWidth(l.key) >= maxWidth * 0.9) ?? alive.at(-1)!).key;
  }

  /** Asks the publisher for a key frame on one layer (a picture loss indication), at most every 300 ms. */
  requestKeyframe(key: string | null, now = Date.now()): void {
    if (key === null || !this.transceiver) return;
    const layer = this.layers.get(key);
    if (!layer) return;
    if (now - (this.lastKeyframeRequest.get(layer.ssrc) ?? 0) < KEYFRAME_REQUEST_GAP_MS) return;
    this.lastKeyframeRequest.set(layer.ssrc, now);
    this.transceiver.receiver.sendRtcpPLI(layer.ssrc).catch(() => {});
  }
}
