import { errorReply, json, jsonObject, optionalText, setCookie, type Handler } from './http.js';
import { SESSION_COOKIE } from './sessions.js';
import { principalOf, type DevState } from './state.js';
import { texts } from './texts.js';

/** GET /api/auth/config, POST /api/login, GET /api/me, POST /api/logout. */
export function authHandlers(state: DevState): Record<string, Handler> {
  return {
    'GET /api/auth/config': () => json(200, { ssoEnabled: true, passwordEnabled: true }),

    'POST /api/login': (ctx) => {
      const body = jsonObject(ctx.body);
      const email = optionalText(body, 'email')?.trim() ?? '';
      const password = optionalText(body, 'password') ?? '';
      if (email === '' || password === '') return errorReply(400, texts.loginMissing);
      const employee = state.sessions.checkPassword(email, password);
      if (!employee) return errorReply(401, texts.loginWrong);
      // A sign-in replaces whatever session the browser had.
      state.sessions.close(ctx.cookies.get(SESSION_COOKIE));
      const sid = state.sessions.open({ kind: 'employee', user: employee });
      return json(200, { employee }, [setCookie(SESSION_COOKIE, sid)]);
    },

    'GET /api/me': (ctx) => {
      const who = principalOf(state, ctx);
      if (who?.kind !== 'employee') return errorReply(401, texts.notSignedIn);
      return json(200, { employee: who.user });
    },

    'POST /api/logout': (ctx) => {
      state.sessions.close(ctx.cookies.get(SESSION_COOKIE));
      return json(200, { ok: true }, [setCookie(SESSION_COOKIE, '', { maxAge: 0 })]);
    },
  };
}
