import type { AuthConfig, SsoConfig } from '../api/types';

/** Single sign-on shows when its configuration is on and the auth configuration does not say no. */
export function showSso(ssoConfig: SsoConfig, authConfig: AuthConfig | null): boolean {
  return ssoConfig.enabled === true && authConfig?.ssoEnabled !== false;
}

/** The password form shows unless the auth configuration says no. */
export function showPassword(authConfig: AuthConfig | null): boolean {
  return authConfig?.passwordEnabled !== false;
}
