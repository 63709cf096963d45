// The two lists every checkout page opens with: its packages and the payment gateways.
import { directCall } from '@/api/direct';
import { isOk } from './errors';

export interface Gateway {
  id: number | string;
  name: string;
  icon: string;
  status: string;
}

export interface Catalog<P> {
  packages: P[];
  gateways: Gateway[];
}

const LOAD_FAILED = 'Falha ao carregar dados';

function listOf<T>(body: unknown): T[] {
  const data = (body as { data?: unknown } | null)?.data;
  return Array.isArray(data) ? (data as T[]) : [];
}

/** Both lists at once; only gateways whose status is "active" are offered. */
export async function loadCatalog<P>(packagesPath: string): Promise<Catalog<P>> {
  const [packagesRes, gatewaysRes] = await Promise.all([directCall(packagesPath), directCall('/api/gateways')]);
  if (!isOk(packagesRes) || !isOk(gatewaysRes)) throw new Error(LOAD_FAILED);
  const [packagesBody, gatewaysBody] = await Promise.all([packagesRes.json(), gatewaysRes.json()]);
  return {
    packages: listOf<P>(packagesBody),
    gateways: listOf<Gateway>(gatewaysBody).filter((g) => g.status === 'active'),
  };
}
