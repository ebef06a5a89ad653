import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';

export interface Employee {
  id: string;
  email: string;
  name: string;
  role: 'admin' | 'employee';
}

export interface SsoUser {
  id: string;
  email: string;
  name: string;
}

/** Who a session belongs to. */
export type Principal = { kind: 'employee'; user: Employee } | { kind: 'sso'; user: SsoUser };

export const SESSION_COOKIE = 'zc_session';

/** The password accounts of the dev backend (documented in the README). */
export const DEMO_ACCOUNTS: ReadonlyArray<Employee & { password: string }> = [
  { id: 'emp-1', email: 'demo@zorvik.local', password: 'demo12345', name: 'Анна Смирнова', role: 'employee' },
  { id: 'emp-2', email: 'admin@zorvik.local', password: 'admin12345', name: 'Олег Петров', role: 'admin' },
];

interface StoredAccount {
  employee: Employee;
  salt: Buffer;
  hash: Buffer;
}

function hashPassword(password: string, salt: Buffer): Buffer {
  return scryptSync(password, salt, 32);
}

export function newSecret(bytes = 24): string {
  return randomBytes(bytes).toString('base64url');
}

/** Password accounts, single sign-on users and the cookie sessions of both, all in memory. */
export class Sessions {
  private readonly accounts: StoredAccount[];
  private readonly sessions = new Map<string, Principal>();
  private readonly ssoUsers = new Map<string, SsoUser>();
  private ssoSeq = 0;

  constructor() {
    // Only salted hashes are kept, like a real account store.
    this.accounts = DEMO_ACCOUNTS.map(({ password, ...employee }) => {
      const salt = randomBytes(16);
      return { employee, salt, hash: hashPassword(password, salt) };
    });
  }

  checkPassword(email: string, password: string): Employee | null {
    const wanted = email.trim().toLowerCase();
    const account = this.accounts.find((a) => a.employee.email === wanted);
    // An unknown e-mail still costs one hash, so timing does not tell which e-mails exist.
    const hash = hashPassword(password, account?.salt ?? randomBytes(16));
    if (!account || !timingSafeEqual(hash, account.hash)) return null;
    return { ...account.employee };
  }

  /** The single sign-on user for an e-mail address, made on first sight; the name follows the last sign-in. */
  ssoUser(email: string, name: string): SsoUser {
    const key = email.trim().toLowerCase();
    const known = this.ssoUsers.get(key);
    const user = { id: known?.id ?? `sso-${++this.ssoSeq}`, email: key, name };
    this.ssoUsers.set(key, user);
    return { ...user };
  }

  open(principal: Principal): string {
    const sid = newSecret(32);
    this.sessions.set(sid, principal);
    return sid;
  }

  find(sid: string | undefined): Principal | null {
    return sid === undefined ? null : (this.sessions.get(sid) ?? null);
  }

  close(sid: string | undefined): void {
    if (sid !== undefined) this.sessions.delete(sid);
  }

  get count(): number {
    return this.sessions.size;
  }

  reset(): void {
    this.sessions.clear();
    this.ssoUsers.clear();
    this.ssoSeq = 0;
  }
}
