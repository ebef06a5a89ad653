import { useLocalParticipant } from '@livekit/components-react';
import { roomTexts } from '../roomTexts';
import { formatChatTime } from './chatTime';
import { CHAT_MAX_LENGTH, useChatForm } from './useChatForm';

// Messages and names come from other people: they are only ever rendered as text, and only texts.
export function ChatPanel({ onClose }: { onClose: () => void }) {
  const { localParticipant } = useLocalParticipant();
  const { chatMessages, text, setText, canSend, submit, listRef } = useChatForm();
  return (
    <div className="zc-chat">
      <div className="zc-chat__head">
        <span className="zc-chat__title">{roomTexts.chat}</span>
        <button type="button" className="zc-chat__close" title={roomTexts.chatClose} onClick={onClose}>
          {roomTexts.chatCloseMark}
        </button>
      </div>
      <div className="zc-chat__list" ref={listRef}>
        {chatMessages.length === 0 && <div className="zc-chat__empty">{roomTexts.chatEmpty}</div>}
        {chatMessages.map((msg, index) => {
          const mine = !!msg.from && msg.from.identity === localParticipant.identity;
          return (
            <div key={index} className={mine ? 'zc-msg zc-msg--mine' : 'zc-msg'}>
              {!mine && <div className="zc-msg__from">{msg.from?.name || msg.from?.identity}</div>}
              <div className="zc-msg__text">{typeof msg.message === 'string' ? msg.message : ''}</div>
              <div className="zc-msg__time">{formatChatTime(msg.timestamp)}</div>
            </div>
          );
        })}
      </div>
      <form className="zc-chat__form" onSubmit={submit}>
        <input
          className="zc-chat__input"
          value={text}
          placeholder={roomTexts.chatPlaceholder}
          maxLength={CHAT_MAX_LENGTH}
          onChange={(event) => setText(event.target.value)}
        />
        <button type="submit" className="zc-chat__send" title={roomTexts.chatSend} disabled={!canSend}>
          {roomTexts.chatSendMark}
        </button>
      </form>
    </div>
  );
}
