import type { IncomingMessage, ServerResponse } from 'node:http';
import { texts } from './texts.js';

/** An answer as a handler describes it; `send` writes it. Headers keep their order and repeats. */
export interface Reply {
  status: number;
  headers?: Array<[string, string]>;
  body?: string | Buffer;
}

/** What a handler is given for one request. */
export interface RequestContext {
  req: IncomingMessage;
  url: URL;
  body: Buffer;
  cookies: Map<string, string>;
}

export type Handler = (ctx: RequestContext) => Reply | Promise<Reply>;

/** A failure that a handler throws to answer {"error": text} with a status. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly headers: Array<[string, string]> = [],
  ) {
    super(message);
  }
}

export const MAX_BODY_BYTES = 1024 * 1024;

export function json(status: number, value: unknown, headers: Array<[string, string]> = []): Reply {
  return {
    status,
    headers: [['Content-Type', 'application/json; charset=utf-8'], ['Cache-Control', 'no-store'], ...headers],
    body: JSON.stringify(value),
  };
}

export function errorReply(status: number, message: string, headers: Array<[string, string]> = []): Reply {
  return json(status, { error: message }, headers);
}

export function html(status: number, page: string): Reply {
  return {
    status,
    headers: [['Content-Type', 'text/html; charset=utf-8'], ['Cache-Control', 'no-store']],
    body: page,
  };
}

export function send(res: ServerResponse, reply: Reply): void {
  res.statusCode = reply.status;
  const grouped = new Map<string, string[]>();
  for (const [name, value] of reply.headers ?? []) {
    const key = name.toLowerCase();
    grouped.set(key, [...(grouped.get(key) ?? []), value]);
  }
  for (const [name, values] of grouped) res.setHeader(name, values.length === 1 ? values[0]! : values);
  res.end(reply.body ?? '');
}

/** Reads the whole body, or null once it grows past the limit (the rest is drained and dropped). */
export function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Buffer | null> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
    });
    req.on('end', () => resolve(size <= limit ? Buffer.concat(chunks) : null));
    req.on('error', reject);
  });
}

/** The body as a JSON object; an empty body counts as {}. Anything else is a 400. */
export function jsonObject(body: Buffer): Record<string, unknown> {
  if (body.length === 0) return {};
  let value: unknown;
  try {
    value = JSON.parse(body.toString('utf8'));
  } catch {
    throw new HttpError(400, texts.badJson);
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new HttpError(400, texts.badJson);
  return value as Record<string, unknown>;
}

/** A member that must be a text when present; missing and null give undefined. */
export function optionalText(obj: Record<string, unknown>, field: string): string | undefined {
  const value = obj[field];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw new HttpError(400, texts.badField(field));
  return value;
}

export function parseCookies(header: string | undefined): Map<string, string> {
  const cookies = new Map<string, string>();
  for (const part of (header ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim();
    if (name && !cookies.has(name)) cookies.set(name, part.slice(eq + 1).trim());
  }
  return cookies;
}

/** A Set-Cookie value for this HTTPS-only server; maxAge 0 removes the cookie. */
export function setCookie(name: string, value: string, opts: { path?: string; maxAge?: number } = {}): [string, string] {
  const parts = [`${name}=${value}`, `Path=${opts.path ?? '/'}`, 'HttpOnly', 'Secure', 'SameSite=Lax'];
  if (opts.maxAge !== undefined) parts.push(`Max-Age=${opts.maxAge}`);
  return ['Set-Cookie', parts.join('; ')];
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
