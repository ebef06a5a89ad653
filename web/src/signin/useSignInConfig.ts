import { useEffect, useState } from 'react';
import { fetchAuthConfig, fetchSsoConfig } from '../api/client';
import type { AuthConfig, SsoConfig } from '../api/types';

/** Both configuration reads start together once; each answer is kept as it arrives. */
export function useSignInConfig(): { ssoConfig: SsoConfig; authConfig: AuthConfig | null } {
  const [ssoConfig, setSsoConfig] = useState<SsoConfig>({ enabled: false, providerName: 'Zorvik' });
  const [authConfig, setAuthConfig] = useState<AuthConfig | null>(null);
  useEffect(() => {
    let gone = false;
    void fetchSsoConfig().then((config) => {
      if (!gone) setSsoConfig(config);
    });
    void fetchAuthConfig().then((config) => {
      if (!gone) setAuthConfig(config);
    });
    return () => {
      gone = true;
    };
  }, []);
  return { ssoConfig, authConfig };
}
