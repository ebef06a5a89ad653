import { useCallback, useEffect, useRef, useState } from 'react';
import { createInvite } from '../../api/client';
import type { InviteAnswer } from '../../api/types';
import { errorText } from '../../lib/errorText';
import { roomTexts } from '../roomTexts';
import { inviteLink, inviteText } from './invitation';

const COPIED_MS = 2000;

/**
 * The invitation dialog's state. A code once received is kept for the stay; after a failure the
 * next opening asks again. Only one request runs at a time.
 */
export function useInvitation(room: string, productName: string) {
  const [open, setOpen] = useState(false);
  const [result, setResult] = useState<InviteAnswer | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const asking = useRef(false);
  const copiedTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(copiedTimer.current), []);

  const show = useCallback(() => {
    setOpen(true);
    if (result || asking.current) return;
    asking.current = true;
    setLoading(true);
    setError(null);
    createInvite(room)
      .then(setResult, (failure: unknown) => setError(errorText(failure, roomTexts.inviteFailed)))
      .finally(() => {
        asking.current = false;
        setLoading(false);
      });
  }, [result, room]);

  const close = useCallback(() => setOpen(false), []);

  const link = inviteLink(window.location.origin, room, result?.code);

  const copy = useCallback(async () => {
    if (!result) return;
    try {
      await navigator.clipboard.writeText(inviteText(productName, room, link, result.code));
    } catch {
      return; // refused: the button keeps its text
    }
    setCopied(true);
    window.clearTimeout(copiedTimer.current);
    copiedTimer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
  }, [link, productName, result, room]);

  return { open, show, close, result, loading, error, copied, copy, link };
}

export type Invitation = ReturnType<typeof useInvitation>;
