export type Phase = 'loading' | 'welcome' | 'lobby' | 'room';
export type Screen = 'spinner' | 'welcome' | 'lobby' | 'room';

/** Which screen shows, decided on every render. */
export function chooseScreen(state: {
  phase: Phase;
  hasAccess: boolean;
  hasEmployee: boolean;
  hasSsoUser: boolean;
}): Screen {
  if (state.phase === 'loading') return 'spinner';
  if (state.phase === 'room' && state.hasAccess) return 'room';
  if (state.phase === 'lobby' || state.hasEmployee || state.hasSsoUser) return 'lobby';
  return 'welcome';
}
