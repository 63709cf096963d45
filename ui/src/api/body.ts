// How the UI reads an answer's body: nothing, a JSON value, or plain text when it is not JSON.
export type AnswerBody = unknown;

export async function readBody(res: Response): Promise<AnswerBody> {
  const text = await res.text();
  if (text === '') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** `value` when it is a non-empty text, else undefined. */
export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export function isEmptyBody(body: AnswerBody): boolean {
  return body === undefined || body === '';
}
