import type { ReactNode } from 'react';
import type { ViewMode } from '../layout/stageLayout';
import { roomTexts } from '../roomTexts';
import { AutoIcon, GridIcon, SpotlightIcon } from './icons';

const MODES: { mode: ViewMode; title: string; icon: ReactNode }[] = [
  { mode: 'grid', title: roomTexts.viewGrid, icon: <GridIcon /> },
  { mode: 'spotlight', title: roomTexts.viewSpotlight, icon: <SpotlightIcon /> },
  { mode: 'auto', title: roomTexts.viewAuto, icon: <AutoIcon /> },
];

export interface ViewSwitchProps {
  viewMode: ViewMode;
  onChangeViewMode?: (mode: ViewMode) => void;
}

export function ViewSwitch({ viewMode, onChangeViewMode }: ViewSwitchProps) {
  return (
    <div className="zc-view-switch" role="group" aria-label={roomTexts.viewSwitch}>
      {MODES.map(({ mode, title, icon }) => (
        <button
          key={mode}
          type="button"
          className="zc-view-btn"
          title={title}
          aria-pressed={mode === viewMode}
          {...(mode === viewMode ? { 'data-active': 'true' } : {})}
          onClick={() => onChangeViewMode?.(mode)}
        >
          {icon}
        </button>
      ))}
    </div>
  );
}
