import { CountdownTimer } from './countdown/CountdownTimer';
import { InviteIcon } from './controls/icons';
import { roomTexts } from './roomTexts';

export interface RoomTopBarProps {
  room: string;
  secondsLeft: number | null;
  guestRoom: boolean;
  guestTtlMinutes: number | null;
  participantsOpen: boolean;
  onInvite: () => void;
  onToggleParticipants: () => void;
}

export function RoomTopBar(props: RoomTopBarProps) {
  const { room, secondsLeft, guestRoom, guestTtlMinutes, participantsOpen, onInvite, onToggleParticipants } = props;
  return (
    <div className="zc-room__top">
      <button type="button" className="zc-topbtn zc-topbtn--accent" title={roomTexts.invite} onClick={onInvite}>
        <InviteIcon />
        <span>{roomTexts.invite}</span>
      </button>
      <span className="zc-room__name">{room}</span>
      {secondsLeft !== null && <CountdownTimer secondsLeft={secondsLeft} guestRoom={guestRoom} guestTtlMinutes={guestTtlMinutes} />}
      <button
        type="button"
        className={participantsOpen ? 'zc-topbtn zc-topbtn--on' : 'zc-topbtn'}
        title={roomTexts.participants}
        onClick={onToggleParticipants}
      >
        {roomTexts.participants}
      </button>
    </div>
  );
}
