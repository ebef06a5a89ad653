import { roomTexts } from '../roomTexts';
import type { Invitation } from './useInvitation';

export function InviteDialog({ invitation }: { invitation: Invitation }) {
  const { close, loading, error, result, link, copied, copy } = invitation;
  return (
    <div className="zc-modal-backdrop" onClick={close}>
      <div className="zc-modal" onClick={(event) => event.stopPropagation()}>
        <h3 className="zc-modal__title">{roomTexts.inviteTitle}</h3>
        <p className="zc-modal__sub">{roomTexts.inviteSub}</p>
        {loading && (
          <div className="zc-center" style={{ height: 80 }}>
            <div className="zc-spinner" />
          </div>
        )}
        {error && <div className="zc-error">{error}</div>}
        {result && (
          <div className="zc-invite">
            <div className="zc-invite__code">{result.code}</div>
            <div className="zc-invite__label">{roomTexts.inviteCodeLabel}</div>
            <div className="zc-invite__link">{link}</div>
            <button type="button" className="zc-btn" onClick={copy}>
              {copied ? roomTexts.inviteCopied : roomTexts.inviteCopy}
            </button>
          </div>
        )}
        <button type="button" className="zc-btn zc-btn--link" onClick={close}>
          {roomTexts.inviteClose}
        </button>
      </div>
    </div>
  );
}
