// "/pending-prizes": the wheel's pending panel on a page of its own.
import { useCallback, useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { notify } from '@/notify/notify';
import { PageFrame } from '@/shell/PageFrame';
import { failureText } from '@/checkout/errors';
import { formatCount } from '@/checkout/money';
import { PendingItemRow } from '@/roulette/PendingItemRow';
import { Stat } from '@/roulette/Stat';
import { useCashCollection } from '@/roulette/useCashCollection';
import { loadPending, type PendingSnapshot } from '@/roulette/wheelApi';

export default function PendingPrizesPage() {
  const [pending, setPending] = useState<PendingSnapshot | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setPending(await loadPending());
    } catch (failure) {
      // Once shown, a load error stays until the page is left: a later success does not clear it.
      const text = failureText(failure, 'Erro ao carregar prêmios pendentes');
      notify.error(text);
      setError(text);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const { collecting, collect } = useCashCollection(pending, load);

  const totalCash = pending?.totalCash ?? 0;
  const items = pending?.items ?? [];

  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <div className="flex h-[576px] flex-col">
        <h1 className="mb-4 text-2xl font-bold text-white">Prêmios Pendentes</h1>
        {loading ? (
          <p className="text-center text-white">Carregando prêmios...</p>
        ) : error !== null ? (
          <p className="text-center text-error">{error}</p>
        ) : (
          <div className="grid gap-8 md:grid-cols-2">
            <div className="rounded-lg bg-panel/50 p-6">
              <h2 className="mb-4 text-xl font-semibold text-white">Cash Pendente</h2>
              <div className="grid grid-cols-2 gap-4">
                <Stat label="Total Cash:" value={formatCount(totalCash)} />
                <Stat label="Quantidade:" value={formatCount(pending?.count)} />
              </div>
              {totalCash !== 0 ? (
                <Button size="lg" className="mt-4 w-full" disabled={collecting} onClick={() => void collect()}>
                  {collecting ? 'Coletando...' : `Coletar ${formatCount(totalCash)} Cash`}
                </Button>
              ) : (
                <p className="mt-4 text-center text-faint">Nenhum cash pendente para coletar</p>
              )}
            </div>
            <div className="rounded-lg bg-panel/50 p-6">
              <h2 className="mb-4 text-xl font-semibold text-white">
                Itens Pendentes
                {items.length > 0 && <span className="text-sm font-normal text-subtle"> ({items.length})</span>}
              </h2>
              {items.length > 0 ? (
                <div className="max-h-[400px] space-y-4 overflow-y-auto">
                  {items.map((item) => (
                    <PendingItemRow key={item.id} item={item} />
                  ))}
                </div>
              ) : (
                <p className="text-center text-faint">Nenhum item pendente</p>
              )}
            </div>
          </div>
        )}
      </div>
    </PageFrame>
  );
}
