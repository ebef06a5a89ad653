import { DisconnectReason, Pong, SignalRequest, SignalTarget } from '@livekit/protocol';
import type { RawData, WebSocket } from 'ws';
import type { Participant } from './participant.js';
import type { Room } from './room.js';

/** A participant silent for this long (no ping, no message) has gone away. */
const SILENCE_LIMIT_MS = 20_000;

function decode(data: RawData, isBinary: boolean): SignalRequest | null {
  try {
    const bytes = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data as ArrayBuffer);
    if (isBinary) return SignalRequest.fromBinary(bytes);
    return SignalRequest.fromJsonString(bytes.toString('utf8'), { ignoreUnknownFields: true });
  } catch {
    return null;
  }
}

/**
 * Reads one participant's signalling socket: requests are handled one after the other, so an
 * offer is answered before the candidates that follow it are added.
 */
export function runSession(ws: WebSocket, room: Room, p: Participant, log: (line: string) => void): void {
  let queue = Promise.resolve();
  const leave = (reason: DisconnectReason) => room.leave(p, reason, false);

  const watchdog = setInterval(() => {
    if (Date.now() - p.lastSeen > SILENCE_LIMIT_MS) {
      log(`${room.name}: ${p.identity} went silent`);
      leave(DisconnectReason.SIGNAL_CLOSE);
    }
  }, 5000);
  watchdog.unref();

  ws.on('message', (data, isBinary) => {
    p.lastSeen = Date.now();
    const req = decode(data, isBinary);
    if (!req) return;
    queue = queue.then(() => handle(req)).catch((err) => log(`${room.name}: ${p.identity}: ${(err as Error).message}`));
  });
  ws.on('close', () => {
    clearInterval(watchdog);
    leave(DisconnectReason.CLIENT_INITIATED);
  });
  ws.on('error', () => {});

  async function handle(req: SignalRequest): Promise<void> {
    const m = req.message;
    switch (m.case) {
      case 'offer':
        return p.publisher.onOffer(m.value);
      case 'answer':
        return p.subscriber.onAnswer(m.value);
      case 'trickle':
        return m.value.target === SignalTarget.SUBSCRIBER
          ? p.subscriber.addCandidate(m.value.candidateInit)
          : p.publisher.addCandidate(m.value.candidateInit);
      case 'addTrack':
        return p.addTrack(m.value);
      case 'mute':
        return p.setMuted(m.value.sid, m.value.muted);
      case 'trackSetting':
        for (const sid of m.value.trackSids) {
          p.subscriptions.get(sid)?.setSettings(m.value.disabled, m.value.width || widthOfQuality(m.value.quality));
        }
        return;
      case 'subscription':
        return updateSubscription(m.value.subscribe, [
          ...m.value.trackSids,
          ...m.value.participantTracks.flatMap((pt) => pt.trackSids),
        ]);
      case 'ping':
        return p.send({ case: 'pong', value: m.value });
      case 'pingReq':
        return p.send({
          case: 'pongResp',
          value: new Pong({ lastPingTimestamp: m.value.timestamp, timestamp: BigInt(Date.now()) }),
        });
      case 'leave':
        log(`${room.name}: ${p.identity} leaves`);
        return leave(DisconnectReason.CLIENT_INITIATED);
      default:
        // layers, permissions, metadata updates and the rest are not needed on one machine
        return;
    }
  }

  function updateSubscription(subscribe: boolean, trackSids: string[]): void {
    for (const sid of trackSids) {
      if (!subscribe) {
        p.unsubscribe(sid);
        continue;
      }
      for (const other of room.participants.values()) {
        const track = other !== p ? other.tracks.get(sid) : undefined;
        if (track) p.subscribe(track);
      }
    }
  }
}

/** Adaptive stream asks by quality when it gives no size: LOW and MEDIUM map to the usual layer widths. */
function widthOfQuality(quality: number): number | null {
  if (quality === 0) return 320;
  if (quality === 1) return 640;
  return null;
}
