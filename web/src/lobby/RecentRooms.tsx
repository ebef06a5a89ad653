import type { RoomSummary } from '../api/types';
import { texts } from '../lib/texts';
import { isRoomActive, RECENT_ROOMS_SHOWN, roomTimeText } from './recentRooms';

export interface RecentRoomsProps {
  rooms: RoomSummary[];
  activeNames: string[];
  onPick(room: string): void;
}

export function RecentRooms({ rooms, activeNames, onPick }: RecentRoomsProps) {
  if (rooms.length === 0) return null;
  return (
    <>
      <div className="zc-section-title">{texts.recentTitle}</div>
      <div className="zc-room-list">
        {rooms.slice(0, RECENT_ROOMS_SHOWN).map((room) => {
          const active = isRoomActive(room, activeNames);
          return (
            <div key={room.id} className="zc-room-item" title={active ? texts.roomActiveTooltip : texts.roomEndedTooltip}
              onClick={() => onPick(room.name)}>
              <div>
                <div className="zc-room-item__name">{room.name}</div>
                <div className="zc-room-item__meta">
                  {active ? <span style={{ color: 'var(--zc-success)' }}>{texts.roomActive}</span> : texts.roomEnded}
                  {texts.metaSeparator}
                  {roomTimeText(room)}
                </div>
              </div>
              <span style={{ color: 'var(--zc-primary)' }}>{active ? texts.roomActiveMark : texts.roomEndedMark}</span>
            </div>
          );
        })}
      </div>
    </>
  );
}
