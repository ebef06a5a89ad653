import { useState } from 'react';
import { logout } from '../api/client';
import type { Employee } from '../api/types';
import type { BrandConfig } from '../brand/brandConfig';
import { readRoomFromUrl } from '../lib/roomName';
import { texts } from '../lib/texts';
import { displayNameFor, readStoredName, storeName } from './displayName';
import { RecentRooms } from './RecentRooms';
import { filterInviteCode, roomNameFromTitle } from './roomCreation';
import { useCameraPreview } from './useCameraPreview';
import { useLobbyData } from './useLobbyData';

export interface LobbyScreenProps {
  brand: BrandConfig;
  employee: Employee | null;
  onJoin(room: string, displayName: string, inviteCode?: string): void;
  connecting: boolean;
  error: string | null;
}

const mutedNote = { color: 'var(--zc-text-muted)', fontSize: 14, marginTop: 0 } as const;

export function LobbyScreen({ brand, employee, onJoin, connecting, error }: LobbyScreenProps) {
  const { rooms, activeNames, me } = useLobbyData(employee);
  const preview = useCameraPreview();
  const [name, setName] = useState(() => employee?.name || readStoredName());
  const [room, setRoom] = useState(() => readRoomFromUrl());
  const [code, setCode] = useState('');
  const [tab, setTab] = useState<'join' | 'create'>('join');
  const [title, setTitle] = useState('');

  const join = (roomName: string, inviteCode?: string) => {
    const target = roomName.trim();
    if (!target) return;
    const displayName = displayNameFor(me, name);
    if (!me) storeName(displayName);
    onJoin(target, displayName, inviteCode);
  };

  const create = () => {
    const roomName = roomNameFromTitle(title);
    setRoom(roomName);
    join(roomName);
  };

  const signOut = async () => {
    await logout();
    window.location.assign('/');
  };

  const shownName = me?.name || name || texts.guestName;
  const initial = (Array.from(me?.name || name || texts.guestInitial)[0] ?? '').toUpperCase();
  const role = me ? (me.role === 'admin' ? texts.roleAdmin : texts.roleEmployee) : texts.roleGuest;
  const canJoin = !connecting && room.trim() !== '' && (!!me || name.trim() !== '');
  const errorBox = error ? <div className="zc-error">{error}</div> : null;

  const nameField = (id: string) =>
    me ? null : (
      <div className="zc-field">
        <label className="zc-label" htmlFor={id}>{texts.nameLabel}</label>
        <input id={id} className="zc-input" placeholder={texts.namePlaceholder} maxLength={64}
          value={name} onChange={(e) => setName(e.target.value)} />
      </div>
    );

  return (
    <div className="zc-lobby">
      <div className="zc-lobby__inner">
        <div className="zc-user">
          <div className="zc-user__info">
            <div className="zc-user__avatar">{initial}</div>
            <div>
              <div className="zc-user__name">{shownName}</div>
              <div className="zc-user__role">{role}</div>
            </div>
          </div>
          {me ? (
            <button type="button" className="zc-btn zc-btn--link" onClick={signOut}>{texts.signOut}</button>
          ) : null}
        </div>

        <img src={brand.logoUrl} alt={brand.productName} style={{ width: 48, height: 48, marginBottom: 8 }} />
        <h2 style={{ margin: '0 0 24px', fontSize: 24 }}>{brand.productName}</h2>

        <div className="zc-row" style={{ marginBottom: 20 }}>
          <button type="button" className={tab === 'join' ? 'zc-btn' : 'zc-btn zc-btn--ghost'} style={{ marginTop: 0 }}
            onClick={() => setTab('join')}>{texts.tabJoin}</button>
          <button type="button" className={tab === 'create' ? 'zc-btn' : 'zc-btn zc-btn--ghost'} style={{ marginTop: 0 }}
            onClick={() => setTab('create')}>{texts.tabCreate}</button>
        </div>

        {tab === 'join' ? (
          <>
            {nameField('l-name')}
            <div className="zc-field">
              <label className="zc-label" htmlFor="l-room">{texts.roomLabel}</label>
              <input id="l-room" className="zc-input" placeholder={texts.roomPlaceholder} maxLength={64}
                value={room} onChange={(e) => setRoom(e.target.value)} />
            </div>
            <div className="zc-field">
              <label className="zc-label" htmlFor="l-code">{texts.codeLabel}</label>
              <input id="l-code" className="zc-input zc-input--code" inputMode="numeric" placeholder={texts.codePlaceholder}
                maxLength={4} value={code} onChange={(e) => setCode(filterInviteCode(e.target.value))} />
            </div>
            <div className="zc-preview">
              {preview.ready ? (
                <video ref={preview.videoRef} autoPlay playsInline muted />
              ) : (
                preview.error ?? texts.previewChecking
              )}
            </div>
            <button type="button" className="zc-btn" disabled={!canJoin} onClick={() => join(room, code || undefined)}>
              {connecting ? texts.joinBusy : texts.joinButton}
            </button>
            {errorBox}
          </>
        ) : (
          <>
            <p style={mutedNote}>{texts.createNote}</p>
            {nameField('c-name')}
            <div className="zc-field">
              <label className="zc-label" htmlFor="c-room">{texts.titleLabel}</label>
              <input id="c-room" className="zc-input" placeholder={texts.titlePlaceholder} maxLength={64}
                value={title} onChange={(e) => setTitle(e.target.value)} />
              <div className="zc-hint">{texts.titleHint}</div>
            </div>
            <button type="button" className="zc-btn" disabled={connecting} onClick={create}>
              {connecting ? texts.createBusy : texts.createButton}
            </button>
            {errorBox}
          </>
        )}

        <RecentRooms rooms={rooms} activeNames={activeNames} onPick={(roomName) => join(roomName)} />
      </div>
    </div>
  );
}
