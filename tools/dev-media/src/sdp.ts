import { parse, write } from 'sdp-transform';
import { isLoopback } from './peerConfig.js';

/** One media section of an SDP, as far as track bookkeeping needs it. */
export interface SectionInfo {
  mid: string;
  kind: string;
  direction: string;
  /** The sender's track id (the second word of a=msid), when the section sends. */
  trackId: string | null;
}

export function sections(sdp: string): SectionInfo[] {
  return parse(sdp).media.map((m) => {
    const msid = (m as { msid?: string }).msid;
    return {
      mid: String(m.mid ?? ''),
      kind: m.type,
      direction: m.direction ?? 'sendrecv',
      trackId: msid ? (msid.split(' ')[1] ?? null) : null,
    };
  });
}

/**
 * Prepares a client's offer for werift: candidates off the loopback interface are dropped (nothing
 * here may send to them), and transport-wide congestion control is taken out, since werift would
 * answer it per receiver and report the other tracks' packets as lost.
 */
export function prepareRemoteOffer(sdp: string): string {
  const session = parse(sdp);
  for (const m of session.media) {
    if (m.candidates) m.candidates = m.candidates.filter((c) => isLoopback(c.ip));
    if (m.ext) m.ext = m.ext.filter((e) => !e.uri.includes('transport-wide-cc'));
    if (m.rtcpFb) m.rtcpFb = m.rtcpFb.filter((f) => f.type !== 'transport-cc' && f.type !== 'goog-remb');
  }
  return write(session);
}

/** Our own description as it goes out: loopback candidates only. */
export function loopbackOnly(sdp: string): string {
  const session = parse(sdp);
  for (const m of session.media) {
    if (m.candidates) m.candidates = m.candidates.filter((c) => isLoopback(c.ip));
  }
  return write(session);
}

/**
 * Our offer as it goes out. werift writes port 0 (rejected) for a section it no longer sends on;
 * the first section tags the bundle, and a rejected tag makes the browser refuse the whole offer.
 * An inactive section keeps its port, as browsers write it.
 */
export function outgoingOffer(sdp: string): string {
  const session = parse(loopbackOnly(sdp));
  for (const m of session.media) {
    if (m.port === 0 && m.direction === 'inactive') m.port = 9;
  }
  return write(session);
}
