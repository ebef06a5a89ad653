import { expect, test } from 'vitest';
import type { AuthConfig } from '../api/types';
import { showPassword, showSso } from './signInChoices';

test.each<{ title: string; enabled: boolean; auth: AuthConfig | null; sso: boolean; password: boolean }>([
  { title: 'both reads failed', enabled: false, auth: null, sso: false, password: true },
  { title: 'sso on, no auth config', enabled: true, auth: null, sso: true, password: true },
  { title: 'sso on, auth says sso off', enabled: true, auth: { ssoEnabled: false }, sso: false, password: true },
  { title: 'sso on, auth with no members', enabled: true, auth: {}, sso: true, password: true },
  { title: 'sso off, auth says sso on', enabled: false, auth: { ssoEnabled: true }, sso: false, password: true },
  { title: 'password off, sso off', enabled: false, auth: { passwordEnabled: false }, sso: false, password: false },
  { title: 'both on explicitly', enabled: true, auth: { ssoEnabled: true, passwordEnabled: true }, sso: true, password: true },
])('$title', ({ enabled, auth, sso, password }) => {
  expect(showSso({ enabled, providerName: 'Zorvik' }, auth)).toBe(sso);
  expect(showPassword(auth)).toBe(password);
});
