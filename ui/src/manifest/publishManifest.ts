// Registers a new manifest address with the service. The answer is read as JSON first, whatever the
// status; only then does the status decide.
import { config } from '@/config';

export const PUBLISH_FAILED = 'Falha ao atualizar o manifest';

export async function publishManifest(manifestUrl: string, token: string | null): Promise<void> {
  const response = await fetch(`${config.apiBase}/manifest/update`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token ?? ''}` },
    body: JSON.stringify({ manifestUrl }),
  });
  const body: unknown = await response.json();
  if (!response.ok) {
    const message = body && typeof body === 'object' ? (body as { message?: unknown }).message : undefined;
    throw new Error(typeof message === 'string' && message !== '' ? message : PUBLISH_FAILED);
  }
}
