import { randomBytes } from 'node:crypto';

const ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

/** A server id in LiveKit's shape: RM_ for rooms, PA_ for participants, TR_ for tracks (clients test the prefix). */
export function newSid(prefix: 'RM_' | 'PA_' | 'TR_'): string {
  const bytes = randomBytes(12);
  let out = prefix;
  for (const b of bytes) out += ALPHABET[b % ALPHABET.length];
  return out;
}
