import { expect, test } from 'vitest';
import { chooseScreen, type Phase } from './chooseScreen';

test.each<{ phase: Phase; access?: boolean; employee?: boolean; sso?: boolean; screen: string }>([
  { phase: 'loading', employee: true, sso: true, access: true, screen: 'spinner' },
  { phase: 'room', access: true, screen: 'room' },
  { phase: 'room', access: false, screen: 'welcome' },
  { phase: 'room', access: false, employee: true, screen: 'lobby' },
  { phase: 'lobby', screen: 'lobby' },
  { phase: 'welcome', employee: true, screen: 'lobby' },
  { phase: 'welcome', sso: true, screen: 'lobby' },
  { phase: 'welcome', screen: 'welcome' },
])('$phase (access $access, employee $employee, sso $sso) -> $screen', ({ phase, access, employee, sso, screen }) =>
  expect(chooseScreen({ phase, hasAccess: !!access, hasEmployee: !!employee, hasSsoUser: !!sso })).toBe(screen));
