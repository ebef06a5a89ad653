import { LiveKitRoom, RoomAudioRenderer } from '@livekit/components-react';
import { useCallback, useEffect, useState } from 'react';
import type { BrandConfig } from '../brand/brandConfig';
import { ControlBar } from './controls/ControlBar';
import { useCountdown } from './countdown/useCountdown';
import { FaultBoundary } from './FaultBoundary';
import { InviteDialog } from './invite/InviteDialog';
import { useInvitation } from './invite/useInvitation';
import { StageLayout } from './layout/StageLayout';
import type { ViewMode } from './layout/stageLayout';
import { RoomLifecycle } from './lifecycle/RoomLifecycle';
import { holdScreenWakeLock } from './lifecycle/screenWakeLock';
import { ChatPanel } from './panels/ChatPanel';
import { ParticipantsPanel } from './panels/ParticipantsPanel';
import { buildRoomOptions } from './roomOptions';
import { RoomTopBar } from './RoomTopBar';
import { useDocumentTitle } from './useDocumentTitle';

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

type SidePanel = 'participants' | 'chat' | null;

const FULL_HEIGHT = { height: '100%' };

export function RoomScreen(props: RoomScreenProps) {
  const { brand, serverUrl, token, room, onDisconnect, roomExpiresAt, guestRoom, guestTtlMinutes, serverNow } = props;
  // Built once per entry: the room component reconnects whenever its options change, so a codec
  // chosen during the call applies from the next entry on.
  const [options] = useState(buildRoomOptions);
  const [sidePanel, setSidePanel] = useState<SidePanel>(null);
  const [viewMode, setViewMode] = useState<ViewMode>('auto');
  const invitation = useInvitation(room, brand.productName);
  const secondsLeft = useCountdown(roomExpiresAt, serverNow, onDisconnect);
  useDocumentTitle(room, brand.productName);
  useEffect(() => holdScreenWakeLock(), []);

  const disconnected = useCallback(() => onDisconnect(), [onDisconnect]);
  const togglePanel = (panel: Exclude<SidePanel, null>) => setSidePanel((open) => (open === panel ? null : panel));

  return (
    <div className="zc-room" data-lk-theme="default">
      <LiveKitRoom
        token={token}
        serverUrl={serverUrl}
        connect={true}
        video={true}
        audio={true}
        onDisconnected={disconnected}
        options={options}
        data-lk-theme="default"
        style={FULL_HEIGHT}
      >
        <RoomTopBar
          room={room}
          secondsLeft={secondsLeft}
          guestRoom={guestRoom}
          guestTtlMinutes={guestTtlMinutes}
          participantsOpen={sidePanel === 'participants'}
          onInvite={invitation.show}
          onToggleParticipants={() => togglePanel('participants')}
        />
        <div className="zc-stage">
          {/* A fault in the stage or a panel, whose contents come from other people, stays there. */}
          <FaultBoundary>
            <StageLayout viewMode={viewMode} />
          </FaultBoundary>
          {sidePanel === 'participants' && (
            <FaultBoundary>
              <ParticipantsPanel />
            </FaultBoundary>
          )}
          {sidePanel === 'chat' && (
            <FaultBoundary>
              <ChatPanel onClose={() => setSidePanel(null)} />
            </FaultBoundary>
          )}
        </div>
        <ControlBar
          onLeave={onDisconnect}
          onToggleChat={() => togglePanel('chat')}
          chatOpen={sidePanel === 'chat'}
          viewMode={viewMode}
          onChangeViewMode={setViewMode}
        />
        <RoomAudioRenderer />
        <RoomLifecycle room={room} />
      </LiveKitRoom>
      {invitation.open && <InviteDialog invitation={invitation} />}
    </div>
  );
}
