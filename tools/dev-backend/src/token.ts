import { AccessToken } from 'livekit-server-sdk';

export interface Participant {
  identity: string;
  name: string;
}

/** Access to the media server is valid this long, or until the room's own limit when that comes first. */
const TOKEN_TTL_SECONDS = 6 * 3600;

/** A LiveKit access token that lets one participant join one room, signed with the dev API key. */
export function roomToken(
  key: string,
  secret: string,
  room: string,
  who: Participant,
  expiresAt: number | null,
  now = Date.now(),
): Promise<string> {
  const untilLimit = expiresAt === null ? TOKEN_TTL_SECONDS : Math.ceil((expiresAt - now) / 1000);
  const token = new AccessToken(key, secret, {
    identity: who.identity,
    name: who.name,
    ttl: Math.max(60, Math.min(TOKEN_TTL_SECONDS, untilLimit)),
  });
  token.addGrant({ roomJoin: true, room, canPublish: true, canSubscribe: true, canPublishData: true });
  return token.toJwt();
}
