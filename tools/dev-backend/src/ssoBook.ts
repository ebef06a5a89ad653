import { newSecret } from './sessions.js';

const STATE_TTL_MS = 10 * 60_000;
const CODE_TTL_MS = 2 * 60_000;

export interface IssuedCode {
  state: string;
  email: string;
  name: string;
}

/**
 * The single sign-on exchange: states handed out by GET /api/sso/login and the one-time codes
 * the identity provider issues for them. Both expire; a code is used at most once.
 */
export class SsoBook {
  private readonly states = new Map<string, number>();
  private readonly codes = new Map<string, IssuedCode & { expires: number }>();

  constructor(private readonly now: () => number = Date.now) {}

  newState(): string {
    const state = newSecret();
    this.states.set(state, this.now() + STATE_TTL_MS);
    return state;
  }

  isPending(state: string): boolean {
    const expires = this.states.get(state);
    return expires !== undefined && expires > this.now();
  }

  finishState(state: string): void {
    this.states.delete(state);
  }

  issueCode(issued: IssuedCode): string {
    const code = newSecret();
    this.codes.set(code, { ...issued, expires: this.now() + CODE_TTL_MS });
    return code;
  }

  /** The code's content when it is known and fresh; a code is gone after this call either way. */
  takeCode(code: string): IssuedCode | null {
    const found = this.codes.get(code);
    this.codes.delete(code);
    if (!found || found.expires <= this.now()) return null;
    return { state: found.state, email: found.email, name: found.name };
  }

  reset(): void {
    this.states.clear();
    this.codes.clear();
  }
}
