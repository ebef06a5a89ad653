import { useChat } from '@livekit/components-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { decodeChatPacket } from './chatPacket';

// One decoder for the whole stay: the chat is set up afresh whenever its options change.
const CHAT_OPTIONS = { messageDecoder: decodeChatPacket };

/** The browser's own limit on the chat field; the text sent is the trimmed input. */
export const CHAT_MAX_LENGTH = 1000;

/**
 * The room chat for one opening of the panel: the list starts empty and holds what is sent and
 * received while open. A send empties the field first; a failed send is lost without a message.
 */
export function useChatForm() {
  const { chatMessages, send } = useChat(CHAT_OPTIONS);
  const [text, setText] = useState('');
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const list = listRef.current;
    list?.scrollTo?.({ top: list.scrollHeight, behavior: 'smooth' });
  }, [chatMessages.length]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const message = text.trim();
    if (!message) return;
    setText('');
    try {
      await send(message);
    } catch {
      // the text is gone; nothing is shown
    }
  };

  return { chatMessages, text, setText, canSend: text.trim() !== '', submit, listRef };
}
