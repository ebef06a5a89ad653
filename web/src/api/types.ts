// Records of the backend API as the web client reads them.

export interface RoomAccess {
  token: string;
  serverUrl: string;
  /** The room as the backend answered it; undefined when it named none. */
  room?: string;
  roomExpiresAt: number | null;
  guestRoom: boolean;
  guestTtlMinutes: number | null;
  serverNow: number | null;
}

export interface Employee {
  name: string;
  role: string;
  [field: string]: unknown;
}

export interface SsoUser {
  name: string;
  [field: string]: unknown;
}

export interface AuthConfig {
  ssoEnabled?: boolean;
  passwordEnabled?: boolean;
  [field: string]: unknown;
}

export interface SsoConfig {
  enabled: boolean;
  providerName: string;
  [field: string]: unknown;
}

export interface RoomSummary {
  id: string | number;
  name: string;
  created_at: string;
  last_active_at?: string | null;
  ended_at?: string | null;
}

export interface RoomList {
  rooms: RoomSummary[];
  active: string[];
}

export interface InviteAnswer {
  code: string;
  [field: string]: unknown;
}

export interface SsoCallbackAnswer {
  user?: SsoUser;
  [field: string]: unknown;
}
