import { useRoomContext } from '@livekit/components-react';
import { useEffect } from 'react';
import { endRoom } from '../../api/client';
import { startAudioKeepAlive } from './audioKeepAlive';
import { watchEmptiedRoom } from './emptiedRoom';

/** Runs beside a call: the keep-alive tone and the end of an emptied room. Draws nothing. */
export function RoomLifecycle({ room: roomName }: { room: string }) {
  const room = useRoomContext();
  useEffect(() => startAudioKeepAlive(room), [room]);
  useEffect(() => watchEmptiedRoom(room, roomName, endRoom), [room, roomName]);
  return null;
}
