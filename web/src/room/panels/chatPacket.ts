// Reads a chat packet of the legacy chat topic, which any participant, a guest included, can send.
import type { MessageDecoder } from '@livekit/components-react';

type Decoded = ReturnType<MessageDecoder>;

/** What the chat keeps of a packet it does not show: the library drops it without ending the chat. */
const DROPPED = { ignoreLegacy: true } as Decoded;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A time the chat can show: epoch milliseconds that make a date, else the time it arrived. */
const shownTime = (value: unknown): number =>
  typeof value === 'number' && !Number.isNaN(new Date(value).getTime()) ? value : Date.now();

/**
 * The chat message of a packet, or a dropped one. Never throws: a packet that is not JSON would
 * otherwise end the chat for the rest of the stay, and a message that is not a text cannot be shown.
 */
export const decodeChatPacket: MessageDecoder = (payload) => {
  let packet: unknown;
  try {
    packet = JSON.parse(new TextDecoder().decode(payload));
  } catch {
    return DROPPED;
  }
  if (!isRecord(packet) || packet.ignoreLegacy == true || typeof packet.message !== 'string') return DROPPED;
  const message = { timestamp: shownTime(packet.timestamp), message: packet.message } as Decoded;
  if (typeof packet.id === 'string') message.id = packet.id;
  return message;
};
