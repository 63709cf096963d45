// Collecting the pending cash, shared by the wheel's panel and the pending-prizes page.
import { useState } from 'react';
import { notify } from '@/notify/notify';
import { failureText } from '@/checkout/errors';
import { collectCash, type PendingSnapshot } from './wheelApi';

/** `collect` does nothing with no cash pending or while a collection is under way; `reload` runs after a success. */
export function useCashCollection(pending: PendingSnapshot | null, reload: () => Promise<void>) {
  const [collecting, setCollecting] = useState(false);

  const collect = async () => {
    if (!pending?.totalCash || collecting) return;
    setCollecting(true);
    try {
      const outcome = await collectCash();
      if (outcome.collected) {
        notify.success(outcome.message ?? 'Cash coletado com sucesso!');
        await reload();
      } else {
        notify.error(outcome.error);
      }
    } catch (failure) {
      notify.error(failureText(failure, 'Erro ao coletar cash'));
    } finally {
      setCollecting(false);
    }
  };

  return { collecting, collect };
}
