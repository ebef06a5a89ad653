import { useState, type ReactNode } from 'react';
import type { ViewMode } from '../layout/stageLayout';
import { roomTexts } from '../roomTexts';
import { DevicesDialog } from './DevicesDialog';
import { CameraIcon, CameraOffIcon, ChatIcon, DevicesIcon, LeaveIcon, MicIcon, MicOffIcon, ScreenIcon } from './icons';
import { useDeviceToggles } from './useDeviceToggles';
import { ViewSwitch } from './ViewSwitch';

export interface ControlBarProps {
  onLeave: () => void;
  onToggleChat: () => void;
  chatOpen: boolean;
  viewMode: ViewMode;
  onChangeViewMode?: (mode: ViewMode) => void;
}

interface BarButtonProps {
  modifier?: string | false;
  title: string;
  icon: ReactNode;
  label: string;
  onClick: () => void;
}

function BarButton({ modifier, title, icon, label, onClick }: BarButtonProps) {
  return (
    <button type="button" className={modifier ? `zc-bar__btn ${modifier}` : 'zc-bar__btn'} title={title} onClick={onClick}>
      {icon}
      <span>{label}</span>
    </button>
  );
}

export function ControlBar({ onLeave, onToggleChat, chatOpen, viewMode, onChangeViewMode }: ControlBarProps) {
  const { mic, cam, screen, toggle } = useDeviceToggles();
  const [devicesOpen, setDevicesOpen] = useState(false);
  return (
    <div className="zc-bar">
      <BarButton
        modifier={!mic && 'zc-bar__btn--off'}
        title={mic ? roomTexts.micOff : roomTexts.micOn}
        icon={mic ? <MicIcon /> : <MicOffIcon />}
        label={mic ? roomTexts.micLabel : roomTexts.micOffLabel}
        onClick={() => void toggle('mic')}
      />
      <BarButton
        modifier={!cam && 'zc-bar__btn--off'}
        title={cam ? roomTexts.camOff : roomTexts.camOn}
        icon={cam ? <CameraIcon /> : <CameraOffIcon />}
        label={cam ? roomTexts.camLabel : roomTexts.camOffLabel}
        onClick={() => void toggle('cam')}
      />
      <BarButton
        modifier={screen && 'zc-bar__btn--active'}
        title={roomTexts.screenTitle}
        icon={<ScreenIcon />}
        label={screen ? roomTexts.screenSharing : roomTexts.screenStart}
        onClick={() => void toggle('screen')}
      />
      <BarButton title={roomTexts.devices} icon={<DevicesIcon />} label={roomTexts.devices} onClick={() => setDevicesOpen(true)} />
      <BarButton
        modifier={chatOpen && 'zc-bar__btn--active'}
        title={roomTexts.chat}
        icon={<ChatIcon />}
        label={roomTexts.chat}
        onClick={onToggleChat}
      />
      <ViewSwitch viewMode={viewMode} onChangeViewMode={onChangeViewMode} />
      <BarButton modifier="zc-bar__btn--leave" title={roomTexts.leave} icon={<LeaveIcon />} label={roomTexts.leave} onClick={onLeave} />
      {devicesOpen && <DevicesDialog onClose={() => setDevicesOpen(false)} />}
    </div>
  );
}
