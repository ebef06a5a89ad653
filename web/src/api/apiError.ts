/** Failure of POST /api/token with a non-OK status; its message is the text to show. */
export class ApiError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ApiError';
  }
}

/** The text of a non-OK answer: its JSON "error" text when it has one, else the fallback. */
export async function failureText(res: Response, fallback: string): Promise<string> {
  try {
    const body: unknown = await res.json();
    if (body && typeof body === 'object') {
      const error = (body as { error?: unknown }).error;
      if (typeof error === 'string' && error !== '') return error;
    }
  } catch {
    // not JSON: the fallback stands
  }
  return fallback;
}
