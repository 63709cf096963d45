// The wheel endpoints. Every answer body is read as JSON before its status is looked at, so a body
// that is not JSON fails with the parser's text.
import { directCall } from '@/api/direct';
import { bodyText, isOk } from '@/checkout/errors';
import { sessionStore } from '@/session/storage';
import { buildWheel, type Prize, type RarityColors, type WheelData } from './wheel';

interface Envelope<T> {
  success?: unknown;
  data?: T;
  error?: unknown;
  message?: unknown;
}

async function call<T>(path: string, init?: Parameters<typeof directCall>[1]): Promise<{ ok: boolean; body: Envelope<T> }> {
  const res = await directCall(path, init);
  const body = ((await res.json()) ?? {}) as Envelope<T>;
  return { ok: isOk(res), body };
}

export async function loadSpins(): Promise<number> {
  const { ok, body } = await call<{ spins?: number }>('/api/wheel/spins');
  if (!ok || body.success !== true) throw new Error(bodyText(body, 'error') ?? 'Falha ao carregar giros disponíveis');
  return body.data?.spins ?? 0;
}

/** Null when the service has no prizes: the page shows an empty wheel, which is not an error. */
export async function loadWheel(): Promise<WheelData | null> {
  const { ok, body } = await call<{ prizes?: Prize[]; colors?: RarityColors }>('/api/wheel/details');
  if (!ok || body.success !== true) throw new Error(bodyText(body, 'error') ?? 'Falha ao carregar detalhes da roleta');
  const prizes = body.data?.prizes;
  if (!Array.isArray(prizes) || prizes.length === 0) return null;
  return buildWheel(prizes, body.data?.colors ?? {});
}

export interface PendingItem {
  id: number | string;
  prizeName: string;
  image?: string;
  count?: number;
  createdAt?: string;
}

export interface PendingSnapshot {
  items: PendingItem[];
  totalCash: number;
  count: number;
}

export async function loadPending(): Promise<PendingSnapshot> {
  if (sessionStore.token() === null) throw new Error('Token não encontrado');
  const { ok, body } = await call<{ items?: PendingItem[]; totalCash?: number; summary?: { cash?: number } }>(
    '/api/wheel/pending-items',
    { headers: { 'Content-Type': 'application/json', Accept: 'application/json' } },
  );
  if (!ok) throw new Error(bodyText(body, 'error') ?? 'Falha ao carregar prêmios pendentes');
  if (body.success !== true) throw new Error('Resposta inválida do servidor');
  return {
    items: Array.isArray(body.data?.items) ? body.data.items : [],
    totalCash: body.data?.totalCash ?? 0,
    count: body.data?.summary?.cash ?? 0,
  };
}

export interface WonPrize {
  id: number;
  name: string;
  message?: string;
}

export async function requestSpin(): Promise<WonPrize> {
  const { ok, body } = await call<never>('/api/wheel/spin', { method: 'POST', body: {} });
  const prize = (body as { prize?: WonPrize }).prize;
  if (!ok || body.success !== true || !prize) throw new Error(bodyText(body, 'error') ?? 'Falha ao girar a roleta');
  return prize;
}

/** Collected: the answer's message (if any). Refused with a 2xx answer: `refused` with its text. */
export type CollectOutcome = { collected: true; message?: string } | { collected: false; error: string };

export async function collectCash(): Promise<CollectOutcome> {
  const { ok, body } = await call<never>('/api/wheel/collect-cash', { method: 'POST', body: {} });
  if (!ok) throw new Error(bodyText(body, 'error') ?? 'Falha ao coletar cash');
  if (body.success === true) return { collected: true, message: bodyText(body, 'message') };
  return { collected: false, error: bodyText(body, 'error') ?? 'Erro ao coletar cash' };
}
