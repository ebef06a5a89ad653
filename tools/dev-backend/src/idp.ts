import { IDP_CLIENT_ID, callbackUrl } from './apiSso.js';
import { escapeHtml, html, type Handler, type Reply } from './http.js';
import type { DevState } from './state.js';
import { texts } from './texts.js';

export const IDP_PATH = '/idp/authorize';
const DEFAULT_NAME = 'Мария Иванова';
const DEFAULT_EMAIL = 'maria@zorvik.local';

interface SignInForm {
  state: string;
  name: string;
  email: string;
  error?: string;
}

function page(form: SignInForm): string {
  const e = escapeHtml;
  return `<!doctype html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${e(texts.idpTitle)}</title>
<style>
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: #0d0a0b; color: #ebe3e7; font: 15px/1.4 system-ui, sans-serif; }
  form { width: 320px; padding: 28px; background: #171415; border: 1px solid #2f2a2b; border-radius: 12px; }
  h1 { margin: 0 0 6px; font-size: 22px; }
  p { margin: 0 0 20px; color: #8a7f83; font-size: 13px; }
  label { display: block; margin: 12px 0 4px; font-size: 13px; color: #8a7f83; }
  input { box-sizing: border-box; width: 100%; padding: 10px; border-radius: 8px; border: 1px solid #2f2a2b;
          background: #0d0a0b; color: inherit; font: inherit; }
  button { margin-top: 20px; width: 100%; padding: 11px; border: 0; border-radius: 8px; background: #ffd700;
           color: #0d0a0b; font: inherit; font-weight: 700; cursor: pointer; }
  .idp-error { margin-top: 12px; color: #f85149; }
</style>
</head>
<body>
<form method="post" action="${IDP_PATH}">
  <h1>${e(texts.idpTitle)}</h1>
  <p>${e(texts.idpLead)}</p>
  <input type="hidden" name="state" value="${e(form.state)}">
  <label for="idp-name">${e(texts.idpName)}</label>
  <input id="idp-name" name="name" value="${e(form.name)}" maxlength="64" autocomplete="name">
  <label for="idp-email">${e(texts.idpEmail)}</label>
  <input id="idp-email" name="email" type="email" value="${e(form.email)}" maxlength="128" autocomplete="email">
  <button type="submit">${e(texts.idpSubmit)}</button>
  ${form.error ? `<div class="idp-error" role="alert">${e(form.error)}</div>` : ''}
</form>
</body>
</html>
`;
}

function badRequest(): Reply {
  return html(400, `<!doctype html><html lang="ru"><meta charset="utf-8"><title>${texts.idpTitle}</title>` +
    `<p>${texts.idpBadRequest}</p></html>\n`);
}

/**
 * A small identity provider on the same host: its sign-in page, and on submission a one-time code
 * and a redirect of the browser to the desktop program's /auth/callback. It sends the browser only
 * to that one callback address and only for states that GET /api/sso/login handed out.
 */
export function idpHandlers(state: DevState): Record<string, Handler> {
  return {
    [`GET ${IDP_PATH}`]: ({ url }) => {
      const q = url.searchParams;
      const ssoState = q.get('state') ?? '';
      const valid =
        q.get('response_type') === 'code' &&
        q.get('client_id') === IDP_CLIENT_ID &&
        q.get('redirect_uri') === callbackUrl(state) &&
        state.sso.isPending(ssoState);
      if (!valid) return badRequest();
      return html(200, page({ state: ssoState, name: DEFAULT_NAME, email: DEFAULT_EMAIL }));
    },

    [`POST ${IDP_PATH}`]: ({ body }) => {
      const form = new URLSearchParams(body.toString('utf8'));
      const ssoState = form.get('state') ?? '';
      if (!state.sso.isPending(ssoState)) return badRequest();
      const name = (form.get('name') ?? '').trim().slice(0, 64);
      const email = (form.get('email') ?? '').trim().slice(0, 128);
      if (name === '') return html(200, page({ state: ssoState, name, email, error: texts.idpNameMissing }));
      if (!email.includes('@')) return html(200, page({ state: ssoState, name, email, error: texts.idpEmailMissing }));
      const code = state.sso.issueCode({ state: ssoState, email, name });
      const target = new URL(callbackUrl(state));
      target.search = new URLSearchParams({ code, state: ssoState }).toString();
      return { status: 303, headers: [['Location', target.href], ['Cache-Control', 'no-store']] };
    },
  };
}
