import { useParticipants } from '@livekit/components-react';
import { roomTexts } from '../roomTexts';

// Names come from other people: they are only ever rendered as text.
export function ParticipantsPanel() {
  const participants = useParticipants();
  return (
    <div className="zc-side">
      <div className="zc-side__title">{roomTexts.participantsTitle + participants.length}</div>
      <div className="zc-side__list">
        {participants.map((p) => (
          <div key={p.identity} className="zc-side__item">
            <span className="zc-dot" {...(p.isSpeaking ? { 'data-speaking': 'true' } : {})} />
            <span className="zc-side__name">{p.name || p.identity}</span>
            {!p.isMicrophoneEnabled && <span className="zc-side__muted">{roomTexts.mutedMark}</span>}
          </div>
        ))}
      </div>
    </div>
  );
}
