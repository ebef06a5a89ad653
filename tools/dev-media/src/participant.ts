import {
  AddTrackRequest,
  ParticipantInfo,
  ParticipantInfo_Kind,
  ParticipantInfo_State,
  ParticipantPermission,
  SignalResponse,
  SimulcastCodecInfo,
  TrackInfo,
  TrackPublishedResponse,
  TrackType,
} from '@livekit/protocol';
import type { WebSocket } from 'ws';
import type { RTCRtpTransceiver } from 'werift';
import { DownTrack } from './downTrack.js';
import { newSid } from './ids.js';
import { PublishedTrack } from './publishedTrack.js';
import { PublisherTransport } from './publisher.js';
import type { SectionInfo } from './sdp.js';
import { SubscriberTransport } from './subscriber.js';
import type { Grant } from './token.js';

type SignalMessage = NonNullable<SignalResponse['message']>;

/** The settings of a connection, from its query string. */
export interface ClientSettings {
  autoSubscribe: boolean;
  clientProtocol: number;
}

export interface ParticipantHooks {
  /** A track's media is now negotiated: the others may subscribe. */
  trackPublished(p: Participant, track: PublishedTrack): void;
  trackUnpublished(p: Participant, track: PublishedTrack): void;
  /** Name, state, tracks or mute changed: the others hear of it. */
  changed(p: Participant): void;
  data(p: Participant, label: string, data: Buffer): void;
  failed(p: Participant, error: Error): void;
}

/** One connected participant: its signalling socket, both peer connections and its tracks. */
export class Participant {
  readonly sid = newSid('PA_');
  readonly joinedAt = Date.now();
  state = ParticipantInfo_State.JOINED;
  version = 1;
  readonly publisher: PublisherTransport;
  readonly subscriber: SubscriberTransport;
  /** Published tracks whose media have been negotiated, by track sid. */
  readonly tracks = new Map<string, PublishedTrack>();
  /** Tracks asked for (AddTrackRequest) whose section has not arrived yet, by the client's track id. */
  private readonly pending = new Map<string, PublishedTrack>();
  /** The publisher's sections bound to tracks, by mid. */
  private readonly trackOfMid = new Map<string, PublishedTrack>();
  /** What this participant receives, by track sid. */
  readonly subscriptions = new Map<string, DownTrack>();
  lastSeen = Date.now();
  /** When its receiving connection came up; the current speakers follow a moment later. */
  activeAt: number | null = null;
  speakersSent = false;
  closed = false;

  constructor(
    readonly grant: Grant,
    readonly settings: ClientSettings,
    private readonly ws: WebSocket,
    private readonly hooks: ParticipantHooks,
  ) {
    this.publisher = new PublisherTransport({
      sendAnswer: (answer) => this.send({ case: 'answer', value: answer }),
      preferredCodec: (section) => {
        const track = this.trackOfMid.get(section.mid) ?? (section.trackId ? this.pending.get(section.trackId) : undefined);
        return track?.info.codecs[0]?.mimeType;
      },
      negotiated: (sections, transceivers) => this.onPublisherNegotiated(sections, transceivers),
      data: (label, data) => this.hooks.data(this, label, data),
      failed: (err) => this.hooks.failed(this, err),
    });
    this.subscriber = new SubscriberTransport({
      sendOffer: (offer) => this.send({ case: 'offer', value: offer }),
      connected: () => {
        if (this.state !== ParticipantInfo_State.ACTIVE) {
          this.state = ParticipantInfo_State.ACTIVE;
          this.activeAt = Date.now();
          this.touch();
        }
      },
      failed: (err) => this.hooks.failed(this, err),
    });
  }

  get identity(): string {
    return this.grant.identity;
  }

  send(message: SignalMessage): void {
    if (this.ws.readyState !== this.ws.OPEN) return;
    this.ws.send(new SignalResponse({ message }).toBinary());
  }

  /** Something others see changed: a newer version, and they are told. */
  touch(): void {
    this.version += 1;
    this.hooks.changed(this);
  }

  info(): ParticipantInfo {
    const { grant } = this;
    return new ParticipantInfo({
      sid: this.sid,
      identity: grant.identity,
      name: grant.name,
      metadata: grant.metadata,
      attributes: grant.attributes,
      state: this.state,
      tracks: [...this.tracks.values()].map((t) => t.info),
      joinedAt: BigInt(Math.floor(this.joinedAt / 1000)),
      joinedAtMs: BigInt(this.joinedAt),
      version: this.version,
      permission: new ParticipantPermission({
        canSubscribe: grant.canSubscribe,
        canPublish: grant.canPublish,
        canPublishData: grant.canPublishData,
      }),
      isPublisher: this.tracks.size > 0,
      kind: ParticipantInfo_Kind.STANDARD,
      clientProtocol: this.settings.clientProtocol,
    });
  }

  /** AddTrackRequest: the track gets its sid at once; it is announced when its section is negotiated. */
  addTrack(req: AddTrackRequest): void {
    if (!this.grant.canPublish) return;
    const info = new TrackInfo({
      sid: newSid('TR_'),
      type: req.type,
      name: req.name,
      muted: req.muted,
      width: req.width,
      height: req.height,
      simulcast: req.layers.length > 1,
      disableDtx: req.disableDtx,
      source: req.source,
      layers: req.layers,
      stereo: req.stereo,
      disableRed: req.disableRed,
      encryption: req.encryption,
      stream: req.stream,
      audioFeatures: req.audioFeatures,
      backupCodecPolicy: req.backupCodecPolicy,
      codecs: req.simulcastCodecs
        .filter((c) => c.cid !== '')
        .map(
          (c) =>
            new SimulcastCodecInfo({
              mimeType: `${req.type === TrackType.AUDIO ? 'audio' : 'video'}/${c.codec}`,
              cid: c.cid,
              layers: c.layers.length ? c.layers : req.layers,
              videoLayerMode: c.videoLayerMode,
            }),
        ),
    });
    this.pending.set(req.cid, new PublishedTrack(info, this.sid, this.identity));
    this.send({ case: 'trackPublished', value: new TrackPublishedResponse({ cid: req.cid, track: info }) });
  }

  /** Binds newly sending sections to the tracks asked for; a section that stopped sending unpublishes its track. */
  private onPublisherNegotiated(sections: SectionInfo[], transceivers: RTCRtpTransceiver[]): void {
    for (const section of sections) {
      const sending = section.direction === 'sendonly' || section.direction === 'sendrecv';
      const bound = this.trackOfMid.get(section.mid);
      if (bound && (!sending || (section.trackId !== null && this.pending.has(section.trackId)))) {
        this.trackOfMid.delete(section.mid);
        this.unpublish(bound);
      }
      if (!sending || !section.trackId) continue;
      const track = this.pending.get(section.trackId);
      const transceiver = transceivers.find((t) => t.mid === section.mid);
      if (track && transceiver) {
        this.pending.delete(section.trackId);
        track.bind(transceiver);
        this.trackOfMid.set(section.mid, track);
        this.tracks.set(track.sid, track);
        this.hooks.trackPublished(this, track);
      } else {
        this.trackOfMid.get(section.mid)?.attachReceiverTracks();
      }
    }
  }

  private unpublish(track: PublishedTrack): void {
    if (!this.tracks.delete(track.sid)) return;
    this.hooks.trackUnpublished(this, track);
  }

  setMuted(trackSid: string, muted: boolean): void {
    const track = this.tracks.get(trackSid) ?? [...this.pending.values()].find((t) => t.sid === trackSid);
    if (!track || track.info.muted === muted) return;
    track.info.muted = muted;
    if (muted) track.meter?.silence();
    if (this.tracks.has(trackSid)) this.touch();
  }

  /** Starts forwarding a track to this participant. */
  subscribe(track: PublishedTrack): void {
    if (this.closed || !this.grant.canSubscribe || this.subscriptions.has(track.sid)) return;
    const transceiver = this.subscriber.addTrack(track);
    if (!transceiver) return;
    const down = new DownTrack(track, transceiver);
    this.subscriptions.set(track.sid, down);
    track.downTracks.add(down);
    down.reselect();
  }

  unsubscribe(trackSid: string): void {
    const down = this.subscriptions.get(trackSid);
    if (!down) return;
    this.subscriptions.delete(trackSid);
    down.track.downTracks.delete(down);
    this.subscriber.removeTrack(down.transceiver);
  }

  /** Every published track, negotiated or not yet. */
  allTracks(): PublishedTrack[] {
    return [...this.tracks.values(), ...this.pending.values()];
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    for (const down of this.subscriptions.values()) down.track.downTracks.delete(down);
    this.subscriptions.clear();
    this.publisher.close();
    this.subscriber.close();
    if (this.ws.readyState === this.ws.OPEN || this.ws.readyState === this.ws.CONNECTING) {
      // let a final message (a leave) go out before the socket closes
      setTimeout(() => this.ws.close(1000), 100);
    }
  }
}
