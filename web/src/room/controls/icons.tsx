// The room's line icons, drawn in the text colour.
import type { ReactNode } from 'react';

function BarIcon({ children }: { children: ReactNode }) {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

function ViewIcon({ children }: { children: ReactNode }) {
  return (
    <svg width="20" height="20" viewBox="0 0 20 20" fill="none" stroke="currentColor" strokeWidth="1.6"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

const micShape = (
  <>
    <rect x="9" y="2" width="6" height="12" rx="3" />
    <path d="M5 11a7 7 0 0 0 14 0" />
    <path d="M12 18v4" />
    <path d="M8 22h8" />
  </>
);

const cameraShape = (
  <>
    <rect x="2" y="6" width="14" height="12" rx="2" />
    <path d="M16 10l6-4v12l-6-4z" />
  </>
);

const strike = <path d="M3 3l18 18" />;

export const MicIcon = () => <BarIcon>{micShape}</BarIcon>;
export const MicOffIcon = () => <BarIcon>{micShape}{strike}</BarIcon>;
export const CameraIcon = () => <BarIcon>{cameraShape}</BarIcon>;
export const CameraOffIcon = () => <BarIcon>{cameraShape}{strike}</BarIcon>;

export const ScreenIcon = () => (
  <BarIcon>
    <rect x="2" y="3" width="20" height="14" rx="2" />
    <path d="M8 21h8" />
    <path d="M12 17v4" />
  </BarIcon>
);

export const DevicesIcon = () => (
  <BarIcon>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 0 1-4 0v-.09A1.65 1.65 0 0 0 9 19.4a1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 0 1 0-4h.09A1.65 1.65 0 0 0 4.6 9a1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06a1.65 1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 0 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9a1.65 1.65 0 0 0 1.51 1H21a2 2 0 0 1 0 4h-.09a1.65 1.65 0 0 0-1.51 1z" />
  </BarIcon>
);

export const InviteIcon = () => (
  <BarIcon>
    <circle cx="9" cy="8" r="4" />
    <path d="M2 21v-1a6 6 0 0 1 6-6h2a6 6 0 0 1 6 6v1" />
    <path d="M19 8v6" />
    <path d="M16 11h6" />
  </BarIcon>
);

export const ChatIcon = () => (
  <BarIcon>
    <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
  </BarIcon>
);

export const LeaveIcon = () => (
  <BarIcon>
    <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" />
    <path d="M16 17l5-5-5-5" />
    <path d="M21 12H9" />
  </BarIcon>
);

export const GridIcon = () => (
  <ViewIcon>
    <rect x="2.5" y="2.5" width="6.5" height="6.5" rx="1.5" />
    <rect x="11" y="2.5" width="6.5" height="6.5" rx="1.5" />
    <rect x="2.5" y="11" width="6.5" height="6.5" rx="1.5" />
    <rect x="11" y="11" width="6.5" height="6.5" rx="1.5" />
  </ViewIcon>
);

export const SpotlightIcon = () => (
  <ViewIcon>
    <rect x="2.5" y="2.5" width="15" height="9" rx="1.5" />
    <rect x="2.5" y="14" width="4" height="3.5" rx="1" />
    <rect x="8" y="14" width="4" height="3.5" rx="1" />
    <rect x="13.5" y="14" width="4" height="3.5" rx="1" />
  </ViewIcon>
);

export const AutoIcon = () => (
  <ViewIcon>
    <rect x="2.5" y="2.5" width="15" height="15" rx="3" />
    <circle cx="10" cy="10" r="2.5" fill="currentColor" />
  </ViewIcon>
);
