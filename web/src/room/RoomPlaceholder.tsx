import type { BrandConfig } from '../brand/brandConfig';
import { texts } from '../lib/texts';

export interface RoomScreenProps {
  brand: BrandConfig;
  serverUrl: string;
  token: string;
  room: string;
  onDisconnect: () => void;
  roomExpiresAt: number | null;
  guestRoom: boolean;
  guestTtlMinutes: number | null;
  serverNow: number | null;
}

// Stands in for the conference room until it is built: names the room and lets the visitor leave.
export function RoomPlaceholder({ room, onDisconnect }: RoomScreenProps) {
  return (
    <div className="zc-room" data-lk-theme="default">
      <div className="lk-room-container">
        <div className="zc-room__top">
          <span className="zc-room__name">{room}</span>
        </div>
        <div className="zc-stage" />
        <div className="zc-bar">
          <button type="button" className="zc-bar__btn zc-bar__btn--leave" onClick={onDisconnect}>
            {texts.roomLeave}
          </button>
        </div>
      </div>
    </div>
  );
}
