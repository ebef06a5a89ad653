// Asks the backend to end a room that was left with at most one participant in it.
import { RoomEvent, type Room } from 'livekit-client';

/** After another participant leaves, the media server's count is read this much later. */
export const LEFT_CHECK_MS = 800;

export interface EmptiedRoomCheck {
  /** An end request already went out from a timed check. */
  ended: boolean;
  /** The media server has reported a participant count in this stay. */
  reported: boolean;
  count: number;
}

/** Ends only on a count the media server reported: a first connection that fails ends nothing. */
export const shouldEndRoom = ({ ended, reported, count }: EmptiedRoomCheck): boolean => !ended && reported && count <= 1;

/**
 * Watches one room object for one room name; returns the removal of its listeners. Checks
 * already scheduled still run after that.
 */
export function watchEmptiedRoom(room: Room, roomName: string, endRoom: (room: string) => unknown): () => void {
  let ended = false;
  let reported = false;
  // Before the server's first report the count reads 0; a report always counts us as well.
  const count = () => {
    const n = room.numParticipants;
    if (n > 0) reported = true;
    return n;
  };
  const check = (delay: number) => {
    window.setTimeout(() => {
      const n = count();
      if (!shouldEndRoom({ ended, reported, count: n })) return;
      ended = true;
      endRoom(roomName);
    }, delay);
  };
  const sample = () => void count();
  const onDisconnected = () => check(0);
  const onParticipantDisconnected = () => check(LEFT_CHECK_MS);
  const onUnload = () => {
    const n = count();
    if (reported && n <= 1) endRoom(roomName);
  };
  room.on(RoomEvent.Connected, sample);
  room.on(RoomEvent.ParticipantConnected, sample);
  room.on(RoomEvent.Disconnected, onDisconnected);
  room.on(RoomEvent.ParticipantDisconnected, onParticipantDisconnected);
  window.addEventListener('beforeunload', onUnload);
  return () => {
    room.off(RoomEvent.Connected, sample);
    room.off(RoomEvent.ParticipantConnected, sample);
    room.off(RoomEvent.Disconnected, onDisconnected);
    room.off(RoomEvent.ParticipantDisconnected, onParticipantDisconnected);
    window.removeEventListener('beforeunload', onUnload);
  };
}
