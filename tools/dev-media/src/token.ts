import { errors, jwtVerify } from 'jose';

/** Who may join which room, as the access token says. */
export interface Grant {
  identity: string;
  name: string;
  room: string;
  metadata: string;
  attributes: Record<string, string>;
  canPublish: boolean;
  canSubscribe: boolean;
  canPublishData: boolean;
}

/** A token that does not let its bearer in; `message` is what the client is told. */
export class TokenError extends Error {}

const bool = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

/** Checks an access token signed with the API key's secret (HS256, issuer = key) and reads its room grant. */
export async function verifyToken(token: string | null, key: string, secret: string): Promise<Grant> {
  if (!token) throw new TokenError('no access token');
  let payload: Record<string, unknown>;
  try {
    ({ payload } = await jwtVerify(token, new TextEncoder().encode(secret), {
      algorithms: ['HS256'],
      issuer: key,
      clockTolerance: 5,
    }));
  } catch (err) {
    if (err instanceof errors.JWTExpired) throw new TokenError('invalid token: token is expired');
    throw new TokenError(`invalid token: ${(err as Error).message}`);
  }
  const video = (payload.video ?? {}) as Record<string, unknown>;
  const identity = typeof payload.sub === 'string' ? payload.sub : '';
  if (!identity) throw new TokenError('invalid token: no identity');
  if (video.roomJoin !== true || typeof video.room !== 'string' || video.room === '') {
    throw new TokenError('permissions denied: the token does not let its bearer join a room');
  }
  const attributes: Record<string, string> = {};
  if (payload.attributes && typeof payload.attributes === 'object') {
    for (const [k, v] of Object.entries(payload.attributes)) if (typeof v === 'string') attributes[k] = v;
  }
  return {
    identity,
    name: typeof payload.name === 'string' ? payload.name : '',
    room: video.room,
    metadata: typeof payload.metadata === 'string' ? payload.metadata : '',
    attributes,
    canPublish: bool(video.canPublish, true),
    canSubscribe: bool(video.canSubscribe, true),
    canPublishData: bool(video.canPublishData, true),
  };
}
