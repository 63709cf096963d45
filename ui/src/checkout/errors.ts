/** What the web view's fetch says when no answer came (its own words, in English): told in ours. */
export const NO_CONNECTION_TEXT = 'Não foi possível conectar ao servidor. Verifique sua conexão e tente novamente.';

/**
 * The text a failure carries, or `fallback` when it carries none. The engine's own failures (no answer,
 * an answer that is no JSON) carry its English words: the player reads ours instead.
 */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof TypeError) return NO_CONNECTION_TEXT;
  if (error instanceof SyntaxError) return fallback;
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}

/** A JSON body's text member when it is a non-empty text. */
export function bodyText(body: unknown, key: string): string | undefined {
  if (typeof body !== 'object' || body === null) return undefined;
  const value = (body as Record<string, unknown>)[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export function isOk(res: Response): boolean {
  return res.status >= 200 && res.status < 300;
}
