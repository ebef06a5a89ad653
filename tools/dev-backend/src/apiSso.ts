import { errorReply, json, jsonObject, optionalText, setCookie, type Handler } from './http.js';
import { SESSION_COOKIE } from './sessions.js';
import { principalOf, type DevState } from './state.js';
import { texts } from './texts.js';

/** Binds a sign-on to the browser that started it, so a code cannot be planted into another one. */
export const SSO_STATE_COOKIE = 'zc_sso_state';
const SSO_COOKIE_PATH = '/api/sso';
export const IDP_CLIENT_ID = 'zorvik-call';

export function callbackUrl(state: DevState): string {
  return `${state.options.appOrigin}/auth/callback`;
}

/** GET /api/sso/config, GET /api/sso/login, POST /api/sso/callback, GET /api/sso/me. */
export function ssoHandlers(state: DevState): Record<string, Handler> {
  return {
    'GET /api/sso/config': () => json(200, { enabled: true, providerName: texts.idpProvider }),

    'GET /api/sso/login': () => {
      const ssoState = state.sso.newState();
      const url = new URL('/idp/authorize', state.origin);
      url.search = new URLSearchParams({
        response_type: 'code',
        client_id: IDP_CLIENT_ID,
        redirect_uri: callbackUrl(state),
        state: ssoState,
      }).toString();
      return json(200, { url: url.href }, [
        setCookie(SSO_STATE_COOKIE, ssoState, { path: SSO_COOKIE_PATH, maxAge: 600 }),
      ]);
    },

    'POST /api/sso/callback': (ctx) => {
      const body = jsonObject(ctx.body);
      const code = optionalText(body, 'code') ?? '';
      const ssoState = optionalText(body, 'state') ?? '';
      if (code === '' || ssoState === '') return errorReply(400, texts.ssoParamsMissing);
      const issued = state.sso.takeCode(code);
      if (!issued) return errorReply(400, texts.ssoCodeInvalid);
      const sameBrowser = ctx.cookies.get(SSO_STATE_COOKIE) === ssoState;
      if (issued.state !== ssoState || !state.sso.isPending(ssoState) || !sameBrowser) {
        return errorReply(400, texts.ssoStateMismatch);
      }
      state.sso.finishState(ssoState);
      const user = state.sessions.ssoUser(issued.email, issued.name);
      state.sessions.close(ctx.cookies.get(SESSION_COOKIE));
      const sid = state.sessions.open({ kind: 'sso', user });
      return json(200, { ok: true, user }, [
        setCookie(SESSION_COOKIE, sid),
        setCookie(SSO_STATE_COOKIE, '', { path: SSO_COOKIE_PATH, maxAge: 0 }),
      ]);
    },

    'GET /api/sso/me': (ctx) => {
      const who = principalOf(state, ctx);
      if (who?.kind !== 'sso') return errorReply(401, texts.notSignedInSso);
      return json(200, { user: who.user });
    },
  };
}
