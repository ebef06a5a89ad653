import { useCallback, useRef, useState } from 'react';
import '../styles/index.css';
import { requestRoomAccess } from '../api/client';
import type { Employee, RoomAccess, SsoUser } from '../api/types';
import { defaultBrand, type BrandConfig } from '../brand/brandConfig';
import { LobbyScreen } from '../lobby/LobbyScreen';
import { errorText } from '../lib/errorText';
import { texts } from '../lib/texts';
import { RoomScreen } from '../room/RoomScreen';
import { WelcomeScreen } from '../signin/WelcomeScreen';
import { chooseScreen, type Phase } from './chooseScreen';
import { joinedRoom } from './joinedRoom';
import { useStartUp } from './useStartUp';

type Access = RoomAccess & { room: string };

export function WebClientApp() {
  const [brand, setBrand] = useState<BrandConfig>(defaultBrand);
  const [phase, setPhase] = useState<Phase>('loading');
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [employee, setEmployee] = useState<Employee | null>(null);
  const [ssoUser, setSsoUser] = useState<SsoUser | null>(null);
  const [access, setAccess] = useState<Access | null>(null);
  const joining = useRef(false);

  const joinRoom = useCallback(async (room: string, displayName: string, inviteCode?: string) => {
    if (joining.current) return; // one join at a time; the rows of the room list stay clickable
    joining.current = true;
    setConnecting(true);
    setError(null);
    try {
      const answer = await requestRoomAccess(room, displayName, inviteCode);
      setAccess(joinedRoom(answer, room));
      setPhase('room');
    } catch (failure) {
      setError(errorText(failure, texts.joinFailed));
    } finally {
      joining.current = false;
      setConnecting(false);
    }
  }, []);

  const leaveRoom = useCallback(() => {
    setAccess(null);
    setPhase('lobby');
  }, []);

  useStartUp({ setBrand, setError, setEmployee, setSsoUser, setPhase, joinRoom });

  const screen = chooseScreen({ phase, hasAccess: access !== null, hasEmployee: !!employee, hasSsoUser: !!ssoUser });
  switch (screen) {
    case 'spinner':
      return (
        <div className="zc-center">
          <div className="zc-spinner" />
        </div>
      );
    case 'room':
      return (
        <RoomScreen
          brand={brand}
          serverUrl={access!.serverUrl}
          token={access!.token}
          room={access!.room}
          onDisconnect={leaveRoom}
          roomExpiresAt={access!.roomExpiresAt ?? null}
          guestRoom={access!.guestRoom ?? false}
          guestTtlMinutes={access!.guestTtlMinutes ?? null}
          serverNow={access!.serverNow ?? null}
        />
      );
    case 'lobby':
      return <LobbyScreen brand={brand} employee={employee} onJoin={joinRoom} connecting={connecting} error={error} />;
    default:
      return <WelcomeScreen brand={brand} onEmployeeLogin={(found) => setEmployee(found ?? null)} onContinue={() => setPhase('lobby')} />;
  }
}
