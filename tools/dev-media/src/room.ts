import {
  ClientConfigSetting,
  ClientConfiguration,
  DataPacket,
  DisconnectReason,
  JoinResponse,
  LeaveRequest,
  LeaveRequest_Action,
  ParticipantInfo_State,
  ParticipantUpdate,
  Room as RoomInfo,
  RoomUpdate,
  ServerInfo,
  ServerInfo_Edition,
  SpeakerInfo,
  SpeakersChanged,
  TrackSource,
} from '@livekit/protocol';
import { newSid } from './ids.js';
import type { Participant } from './participant.js';
import type { PublishedTrack } from './publishedTrack.js';

/**
 * The server version we report. Above 1.8.2, clients send chat as text streams and mark the legacy
 * copy as such; not above 1.13.6, they publish VP9 and AV1 as one scalable stream, not as simulcast.
 */
export const SERVER_VERSION = '1.9.0';
export const PROTOCOL_VERSION = 16;
const PING_INTERVAL_S = 5;
const PING_TIMEOUT_S = 15;

export interface RoomEvents {
  joined(room: Room, p: Participant): void;
  left(room: Room, p: Participant): void;
  empty(room: Room): void;
}

/** One room: exists while someone is in it. */
export class Room {
  readonly sid = newSid('RM_');
  readonly createdAt = Date.now();
  readonly participants = new Map<string, Participant>();
  /** Who speaks now, by participant sid, with the level last reported. */
  private readonly speaking = new Map<string, number>();
  private readonly timer: NodeJS.Timeout;

  constructor(
    readonly name: string,
    private readonly events: RoomEvents,
  ) {
    this.timer = setInterval(() => this.tick(), 250);
    this.timer.unref();
  }

  info(): RoomInfo {
    const members = [...this.participants.values()];
    return new RoomInfo({
      sid: this.sid,
      name: this.name,
      emptyTimeout: 0,
      departureTimeout: 0,
      creationTime: BigInt(Math.floor(this.createdAt / 1000)),
      creationTimeMs: BigInt(this.createdAt),
      numParticipants: members.length,
      numPublishers: members.filter((p) => p.tracks.size > 0).length,
    });
  }

  /** Lets a participant in: a participant of the same identity is replaced, as LiveKit does. */
  join(p: Participant): void {
    const previous = this.participants.get(p.identity);
    if (previous) this.leave(previous, DisconnectReason.DUPLICATE_IDENTITY, true);
    const others = [...this.participants.values()];
    this.participants.set(p.identity, p);
    p.send({
      case: 'join',
      value: new JoinResponse({
        room: this.info(),
        participant: p.info(),
        otherParticipants: others.map((o) => o.info()),
        serverVersion: SERVER_VERSION,
        serverInfo: new ServerInfo({
          edition: ServerInfo_Edition.Standard,
          version: SERVER_VERSION,
          protocol: PROTOCOL_VERSION,
          nodeId: 'zorvik-dev-media',
        }),
        subscriberPrimary: p.grant.canSubscribe,
        // sessions are not resumed here: after a lost connection the client joins afresh
        clientConfiguration: new ClientConfiguration({ resumeConnection: ClientConfigSetting.DISABLED }),
        pingTimeout: PING_TIMEOUT_S,
        pingInterval: PING_INTERVAL_S,
      }),
    });
    this.sendUpdate(p, others);
    this.sendRoomUpdate();
    if (p.settings.autoSubscribe) {
      for (const o of others) for (const t of o.tracks.values()) p.subscribe(t);
    }
    p.subscriber.negotiateSoon();
    this.events.joined(this, p);
  }

  /** Takes a participant out: its tracks go, the others are told; `notify` also tells the participant itself. */
  leave(p: Participant, reason: DisconnectReason, notify: boolean): void {
    if (this.participants.get(p.identity) !== p) return;
    this.participants.delete(p.identity);
    if (notify) {
      p.send({
        case: 'leave',
        value: new LeaveRequest({ canReconnect: false, reason, action: LeaveRequest_Action.DISCONNECT }),
      });
    }
    for (const track of p.tracks.values()) this.dropTrack(track);
    p.close();
    p.state = ParticipantInfo_State.DISCONNECTED;
    p.version += 1;
    const gone = p.info();
    gone.disconnectReason = reason;
    this.broadcast({ case: 'update', value: new ParticipantUpdate({ participants: [gone] }) });
    this.speaking.delete(p.sid);
    this.sendRoomUpdate();
    this.events.left(this, p);
    if (this.participants.size === 0) this.close();
  }

  /** Ends the room for everyone in it. */
  closeAll(reason = DisconnectReason.ROOM_DELETED): number {
    const members = [...this.participants.values()];
    for (const p of members) this.leave(p, reason, true);
    this.close();
    return members.length;
  }

  private close(): void {
    clearInterval(this.timer);
    this.events.empty(this);
  }

  trackPublished(owner: Participant, track: PublishedTrack): void {
    owner.touch();
    this.sendRoomUpdate();
    for (const p of this.participants.values()) {
      if (p !== owner && p.settings.autoSubscribe) p.subscribe(track);
    }
  }

  trackUnpublished(owner: Participant, track: PublishedTrack): void {
    this.dropTrack(track);
    owner.touch();
    this.sendRoomUpdate();
  }

  private dropTrack(track: PublishedTrack): void {
    for (const p of this.participants.values()) p.unsubscribe(track.sid);
    for (const down of [...track.downTracks]) track.downTracks.delete(down);
  }

  /** A participant's info changed: everybody else gets the new version. */
  participantChanged(p: Participant): void {
    if (this.participants.get(p.identity) !== p) return;
    this.sendUpdate(p, [...this.participants.values()].filter((o) => o !== p));
  }

  private sendUpdate(p: Participant, to: Participant[]): void {
    const update = new ParticipantUpdate({ participants: [p.info()] });
    for (const o of to) o.send({ case: 'update', value: update });
  }

  private sendRoomUpdate(): void {
    this.broadcast({ case: 'roomUpdate', value: new RoomUpdate({ room: this.info() }) });
  }

  private broadcast(message: Parameters<Participant['send']>[0]): void {
    for (const p of this.participants.values()) p.send(message);
  }

  /**
   * A data packet from a participant's publishing connection goes to the others (or to those it
   * names) on the channel of the same kind, with the sender's identity filled in.
   */
  relayData(from: Participant, label: string, data: Buffer): void {
    if (!from.grant.canPublishData || (label !== '_reliable' && label !== '_lossy')) return;
    let packet: DataPacket;
    try {
      packet = DataPacket.fromBinary(data);
    } catch {
      return;
    }
    packet.participantIdentity = from.identity;
    packet.participantSid = from.sid;
    let destinations = packet.destinationIdentities;
    if (packet.value.case === 'user') {
      const user = packet.value.value;
      user.participantIdentity = from.identity;
      user.participantSid = from.sid;
      if (destinations.length === 0) destinations = user.destinationIdentities;
    }
    const bytes = packet.toBinary();
    for (const p of this.participants.values()) {
      if (p === from) continue;
      if (destinations.length > 0 && !destinations.includes(p.identity)) continue;
      p.subscriber.sendData(label, bytes);
    }
  }

  /** Speakers from the microphones' audio levels, and layer choices from what arrives. */
  private tick(): void {
    const now = Date.now();
    const changes: SpeakerInfo[] = [];
    for (const p of this.participants.values()) {
      let active = false;
      let level = 0;
      for (const t of p.tracks.values()) {
        if (!t.meter || t.info.muted || t.info.source === TrackSource.SCREEN_SHARE_AUDIO) continue;
        const reading = t.meter.read(now);
        if (reading.active) {
          active = true;
          level = Math.max(level, reading.level);
        }
      }
      if (this.speaking.has(p.sid) !== active) {
        if (active) this.speaking.set(p.sid, level);
        else this.speaking.delete(p.sid);
        changes.push(new SpeakerInfo({ sid: p.sid, level, active }));
      }
      for (const down of p.subscriptions.values()) down.reselect(now);
    }
    if (changes.length > 0) {
      this.broadcast({ case: 'speakersChanged', value: new SpeakersChanged({ speakers: changes }) });
    }
    // Changes alone would never tell a newcomer about someone who was speaking before it came:
    // it gets the whole list once its connection is up and it listens to room events.
    for (const p of this.participants.values()) {
      if (p.speakersSent || p.activeAt === null || now - p.activeAt < 1000) continue;
      p.speakersSent = true;
      if (this.speaking.size === 0) continue;
      const speakers = [...this.speaking].map(([sid, level]) => new SpeakerInfo({ sid, level, active: true }));
      p.send({ case: 'speakersChanged', value: new SpeakersChanged({ speakers }) });
    }
  }
}
