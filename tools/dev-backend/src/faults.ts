import type { Reply } from './http.js';

/** A made-up answer for a path: status, headers and body, or a dropped connection. */
export interface FailRule {
  path: string;
  method?: string;
  times?: number;
  status: number;
  headers: Array<[string, string]>;
  body: string;
  drop: boolean;
}

export interface DelayRule {
  path: string;
  method?: string;
  times?: number;
  ms: number;
}

type Rule = { path: string; method?: string; times?: number };

function matches(rule: Rule, method: string, pathname: string): boolean {
  return rule.path === pathname && (rule.method === undefined || rule.method === method);
}

/** Takes the newest rule matching the request, counting down its uses; a rule without times stays. */
function take<T extends Rule>(rules: T[], method: string, pathname: string): T | null {
  for (let i = rules.length - 1; i >= 0; i--) {
    const rule = rules[i]!;
    if (!matches(rule, method, pathname)) continue;
    if (rule.times !== undefined) {
      rule.times--;
      if (rule.times <= 0) rules.splice(i, 1);
    }
    return rule;
  }
  return null;
}

/** The fault injections set through /__dev/fail and /__dev/delay. */
export class FaultBook {
  private fails: FailRule[] = [];
  private delays: DelayRule[] = [];

  addFail(rule: FailRule): void {
    this.fails.push(rule);
  }

  addDelay(rule: DelayRule): void {
    this.delays.push(rule);
  }

  takeFail(method: string, pathname: string): FailRule | null {
    return take(this.fails, method, pathname);
  }

  takeDelay(method: string, pathname: string): number {
    return take(this.delays, method, pathname)?.ms ?? 0;
  }

  reset(): void {
    this.fails = [];
    this.delays = [];
  }
}

export function failReply(rule: FailRule): Reply {
  return { status: rule.status, headers: rule.headers, body: rule.body };
}

export interface RecordedRequest {
  seq: number;
  time: string;
  method: string;
  /** Path and query as the request line gave them. */
  path: string;
  /** Lower-case names; repeated headers joined as node does. */
  headers: Record<string, string | string[] | undefined>;
  /** Every header line as sent: name, value, in order. */
  rawHeaders: Array<[string, string]>;
  body: string;
}

const LOG_LIMIT = 5000;

/** Every request but the test controls' own, oldest first; the oldest are dropped past the limit. */
export class RequestLog {
  private entries: RecordedRequest[] = [];
  private seq = 0;

  add(entry: Omit<RecordedRequest, 'seq'>): void {
    this.entries.push({ seq: ++this.seq, ...entry });
    if (this.entries.length > LOG_LIMIT) this.entries.splice(0, this.entries.length - LOG_LIMIT);
  }

  list(prefix = ''): RecordedRequest[] {
    return this.entries.filter((e) => e.path.startsWith(prefix));
  }

  reset(): void {
    this.entries = [];
  }
}
