// One function per backend endpoint. Requests go to the page's own origin; the browser sends
// the backend's session cookies itself. Nothing is cached, retried or timed out here.
import { texts } from '../lib/texts';
import { ApiError, failureText } from './apiError';
import type {
  AuthConfig,
  Employee,
  InviteAnswer,
  RoomAccess,
  RoomList,
  SsoCallbackAnswer,
  SsoConfig,
  SsoUser,
} from './types';

export { ApiError };

const statusText = (res: Response) => texts.apiStatusPrefix + String(res.status);

function getJson(path: string): Promise<Response> {
  return fetch(path, { method: 'GET', cache: 'no-store' });
}

function postJson(path: string, body: unknown, init: RequestInit = {}): Promise<Response> {
  return fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    ...init,
  });
}

/** GET whose every failure gives null: the parsed answer, or what `pick` takes from it. */
async function quietRead<T>(path: string, pick: (body: any) => T): Promise<T | null> {
  try {
    const res = await getJson(path);
    if (!res.ok) return null;
    return pick(await res.json());
  } catch {
    return null;
  }
}

const isObject = (value: unknown): value is Record<string, any> =>
  typeof value === 'object' && value !== null;

export async function requestRoomAccess(
  room: string,
  displayName: string,
  inviteCode?: string,
): Promise<RoomAccess> {
  const body = inviteCode ? { room, displayName, inviteCode } : { room, displayName };
  const res = await postJson('/api/token', body);
  if (!res.ok) throw new ApiError(await failureText(res, statusText(res)));
  const data: unknown = await res.json();
  if (!isObject(data) || !data.token || !data.serverUrl) throw new Error(texts.apiIncompleteAnswer);
  return {
    token: data.token,
    serverUrl: data.serverUrl,
    room: data.room ?? undefined,
    roomExpiresAt: data.roomExpiresAt ?? null,
    guestRoom: data.guestRoom ?? false,
    guestTtlMinutes: data.guestTtlMinutes ?? null,
    serverNow: data.serverNow ?? null,
  };
}

export function fetchAuthConfig(): Promise<AuthConfig | null> {
  return quietRead('/api/auth/config', (body) => (isObject(body) ? (body as AuthConfig) : null));
}

export async function loginWithPassword(email: string, password: string): Promise<Employee> {
  const res = await postJson('/api/login', { email, password });
  if (!res.ok) throw new Error(await failureText(res, texts.apiLoginFailed));
  const data: unknown = await res.json();
  return (isObject(data) ? data.employee : undefined) as Employee;
}

export function fetchCurrentEmployee(): Promise<Employee | null> {
  return quietRead('/api/me', (body) => (isObject(body) && isObject(body.employee) ? body.employee as Employee : null));
}

export async function logout(): Promise<void> {
  try {
    await fetch('/api/logout', { method: 'POST' });
  } catch {
    // signing out is best effort; the page reloads either way
  }
}

export async function fetchRooms(): Promise<RoomList> {
  const list = await quietRead('/api/rooms', (body) => ({
    rooms: isObject(body) && Array.isArray(body.rooms) ? body.rooms : [],
    active: isObject(body) && Array.isArray(body.active) ? body.active : [],
  }));
  return list ?? { rooms: [], active: [] };
}

export async function endRoom(room: string): Promise<void> {
  try {
    // It is also sent while the page closes: only a keep-alive request outlives the page.
    await postJson('/api/room/end', { room }, { keepalive: true });
  } catch {
    // the backend ends idle rooms itself as well
  }
}

export async function createInvite(room: string): Promise<InviteAnswer> {
  const res = await postJson('/api/room/invite', { room });
  if (!res.ok) throw new Error(await failureText(res, statusText(res)));
  return (await res.json()) as InviteAnswer;
}

export function fetchSsoUser(): Promise<SsoUser | null> {
  return quietRead('/api/sso/me', (body) => (isObject(body) && isObject(body.user) ? body.user as SsoUser : null));
}

const SSO_DISABLED: SsoConfig = { enabled: false, providerName: 'Zorvik' };

export async function fetchSsoConfig(): Promise<SsoConfig> {
  const config = await quietRead('/api/sso/config', (body) => (isObject(body) ? (body as SsoConfig) : null));
  return config ?? { ...SSO_DISABLED };
}

/** Only http(s) addresses are followed: anything else from the backend is refused. */
function isWebAddress(url: unknown): url is string {
  if (typeof url !== 'string' || url === '') return false;
  try {
    const { protocol } = new URL(url, window.location.href);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export async function startSsoLogin(): Promise<void> {
  const res = await getJson('/api/sso/login');
  if (!res.ok) throw new Error(texts.apiSsoStartFailed);
  const data: unknown = await res.json();
  const url = isObject(data) ? data.url : undefined;
  if (!isWebAddress(url)) throw new Error(texts.apiSsoStartFailed);
  window.location.assign(url);
}

export async function completeSsoLogin(code: string, state: string, room: string): Promise<SsoCallbackAnswer> {
  const res = await postJson('/api/sso/callback', { code, state, room });
  if (!res.ok) throw new Error(await failureText(res, statusText(res)));
  return (await res.json()) as SsoCallbackAnswer;
}
