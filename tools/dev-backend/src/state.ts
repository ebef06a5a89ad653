import type { EventHub } from './events.js';
import type { FaultBook, RequestLog } from './faults.js';
import type { RequestContext } from './http.js';
import type { DevBackendOptions } from './options.js';
import type { RoomBook } from './rooms.js';
import { SESSION_COOKIE, type Principal, type Sessions } from './sessions.js';
import type { SsoBook } from './ssoBook.js';

/** Everything one dev backend holds; handlers get it and change it. */
export interface DevState {
  options: DevBackendOptions;
  origin: string;
  sessions: Sessions;
  rooms: RoomBook;
  sso: SsoBook;
  events: EventHub;
  faults: FaultBook;
  log: RequestLog;
  now: () => number;
}

export function principalOf(state: DevState, ctx: RequestContext): Principal | null {
  return state.sessions.find(ctx.cookies.get(SESSION_COOKIE));
}
