import { useEffect } from 'react';
import { completeSsoLogin, fetchCurrentEmployee, fetchSsoUser } from '../api/client';
import type { Employee, SsoUser } from '../api/types';
import { applyBrand, loadBrand } from '../brand/brand';
import type { BrandConfig } from '../brand/brandConfig';
import { errorText } from '../lib/errorText';
import { readRouteRoom } from '../lib/roomName';
import { texts } from '../lib/texts';
import type { Phase } from './chooseScreen';

export interface StartUpActions {
  setBrand(brand: BrandConfig): void;
  setError(error: string | null): void;
  setEmployee(employee: Employee): void;
  setSsoUser(user: SsoUser | null): void;
  setPhase(phase: Phase): void;
  joinRoom(room: string, displayName: string, inviteCode?: string): void;
}

const CALLBACK_PATH = '/auth/callback';

/**
 * The start-up sequence, once per mount: brand, sign-on callback, who is signed in, route.
 * Its requests run one after another; once unmounted it changes nothing more.
 */
export function useStartUp(actions: StartUpActions): void {
  useEffect(() => {
    let cancelled = false;
    const run = async () => {
      const brand = await loadBrand();
      if (cancelled) return;
      applyBrand(brand);
      actions.setBrand(brand);

      if (window.location.pathname === CALLBACK_PATH) {
        const query = new URLSearchParams(window.location.search);
        const code = query.get('code');
        const state = query.get('state');
        if (code && state) {
          try {
            const answer = await completeSsoLogin(code, state, '');
            if (cancelled) return;
            actions.setSsoUser(answer?.user ?? null);
          } catch (failure) {
            if (cancelled) return;
            actions.setError(errorText(failure, texts.ssoCallbackFailed));
          }
        }
        window.history.replaceState(null, '', '/');
      }

      const employee = await fetchCurrentEmployee();
      if (cancelled) return;
      if (employee) actions.setEmployee(employee);

      let ssoUser: SsoUser | null = null;
      if (!employee) {
        ssoUser = await fetchSsoUser();
        if (cancelled) return;
        if (ssoUser) actions.setSsoUser(ssoUser);
      }

      const room = readRouteRoom(window.location.pathname);
      const query = new URLSearchParams(window.location.search);
      const code = query.get('code') ?? '';
      const queryRoom = query.get('room') ?? '';
      if (room && code) {
        actions.setPhase('lobby');
        actions.joinRoom(room, employee?.name || ssoUser?.name || '', code);
        return;
      }
      actions.setPhase(room || queryRoom || employee || ssoUser ? 'lobby' : 'welcome');
    };
    void run();
    return () => {
      cancelled = true;
    };
    // Start-up runs once per mount; the actions are stable setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
