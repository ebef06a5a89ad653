import type { RTCPeerConnection } from 'werift';
import { isLoopback } from './peerConfig.js';

/** Adds a client's trickled candidate (RTCIceCandidateInit as JSON) when it is on the loopback interface. */
export async function addCandidate(pc: RTCPeerConnection, candidateInit: string): Promise<void> {
  let init: { candidate?: string; sdpMid?: string | null; sdpMLineIndex?: number | null; usernameFragment?: string };
  try {
    init = JSON.parse(candidateInit);
  } catch {
    return;
  }
  const candidate = init.candidate ?? '';
  // "candidate:FOUNDATION COMPONENT TRANSPORT PRIORITY ADDRESS PORT typ TYPE ..."
  const address = candidate.replace(/^a=/, '').split(' ')[4];
  if (!candidate || !isLoopback(address)) return;
  await pc
    .addIceCandidate({
      candidate,
      sdpMid: init.sdpMid ?? undefined,
      sdpMLineIndex: init.sdpMLineIndex ?? undefined,
      usernameFragment: init.usernameFragment,
    })
    .catch(() => {});
}
