// The wheel widget: the wheel and its pointer, the spin button, and the pending-prize panel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button } from '@/components/ui/button';
import { notify } from '@/notify/notify';
import { failureText } from '@/checkout/errors';
import { formatCount } from '@/checkout/money';
import { PendingItemRow } from './PendingItemRow';
import { RESULT_DELAY_MS, SPIN_TRANSITION, spinRotation, type WheelItem } from './wheel';
import { Stat } from './Stat';
import { useCashCollection } from './useCashCollection';
import { loadPending, requestSpin, type PendingSnapshot, type WonPrize } from './wheelApi';
import { WheelDisc } from './WheelDisc';

export interface PrizeWheelProps {
  items: WheelItem[];
  spins: number;
  onSpinEnded: (prize: WonPrize) => void;
  /** Where the page shows the pending panel (beside the wheel, so that "Coletar" is in view); under it when absent. */
  pendingSlot?: HTMLElement | null;
}

export function PrizeWheel({ items, spins, onSpinEnded, pendingSlot }: PrizeWheelProps) {
  const discRef = useRef<HTMLDivElement>(null);
  const [spinning, setSpinning] = useState(false);
  const [pending, setPending] = useState<PendingSnapshot | null>(null);

  const reloadPending = useCallback(async () => {
    try {
      setPending(await loadPending());
    } catch (error) {
      notify.error(failureText(error, 'Erro ao carregar prêmios pendentes'));
    }
  }, []);

  useEffect(() => {
    void reloadPending();
  }, [reloadPending]);

  const spin = async () => {
    if (spinning || items.length === 0) return;
    setSpinning(true);
    try {
      const prize = await requestSpin();
      const index = items.findIndex((item) => item.number === prize.id);
      if (index < 0) throw new Error('Prêmio não encontrado na roleta');
      const disc = discRef.current;
      if (disc) {
        // Every spin starts from rest: jump back without animation, make the browser take that
        // state, then animate to the prize.
        disc.style.transition = 'none';
        disc.style.transform = 'rotate(0deg)';
        void disc.offsetHeight;
        disc.style.transition = SPIN_TRANSITION;
        disc.style.transform = `rotate(${spinRotation(index, items.length)}deg)`;
      }
      setTimeout(() => {
        void (async () => {
          await reloadPending();
          onSpinEnded(prize);
          setSpinning(false);
          notify.success(prize.message || `Parabéns! Você ganhou ${prize.name}!`);
        })();
      }, RESULT_DELAY_MS);
    } catch (error) {
      notify.error(failureText(error, 'Erro ao girar a roleta'));
      setSpinning(false);
    }
  };

  const { collecting, collect } = useCashCollection(pending, reloadPending);

  const pendingPanel = <PendingPanel pending={pending} collecting={collecting} collect={collect} />;

  return (
    <div className="flex w-full flex-col items-center gap-6">
      <div className="relative h-[300px] w-[300px]">
        <div className="absolute inset-0 overflow-hidden rounded-full border-4 border-[#374151]">
          <WheelDisc ref={discRef} items={items} />
        </div>
        <div
          data-testid="wheel-pointer"
          className="absolute top-0 left-1/2 z-10 h-0 w-0 -translate-x-1/2 -translate-y-1/2 border-x-[15px] border-t-[30px] border-x-transparent border-t-action"
        />
      </div>

      <div className="flex w-full max-w-md flex-col gap-4">
        <p className="text-center text-sm text-white">
          Giros Disponíveis: <span className="font-bold text-primary">{spins}</span>
        </p>
        <Button size="lg" className="w-full" disabled={spinning || spins === 0} onClick={() => void spin()}>
          {spinning ? 'Girando...' : spins === 0 ? 'Sem Giros Disponíveis' : 'Girar Roleta'}
        </Button>
      </div>

      {pendingSlot ? createPortal(pendingPanel, pendingSlot) : pendingPanel}
    </div>
  );
}

function PendingPanel({
  pending,
  collecting,
  collect,
}: {
  pending: PendingSnapshot | null;
  collecting: boolean;
  collect: () => Promise<void>;
}) {
  const totalCash = pending?.totalCash ?? 0;
  const pendingItems = pending?.items ?? [];
  return (
    <div className="w-full rounded-lg bg-panel/50 p-4">
      <h3 className="text-lg font-semibold text-white">Prêmios Pendentes!</h3>
      <div className="mt-2 grid grid-cols-2 gap-4">
        <Stat label="Total Cash:" value={formatCount(totalCash)} />
        <Stat label="Quantidade:" value={formatCount(pending?.count)} />
      </div>
      {totalCash !== 0 && (
        <Button size="lg" className="mt-4 w-full" disabled={collecting} onClick={() => void collect()}>
          {collecting ? 'Coletando...' : `Coletar ${formatCount(totalCash)} Cash`}
        </Button>
      )}
      {pendingItems.length > 0 && (
        <div className="mt-4">
          <p className="mb-2 text-sm font-medium text-subtle">Itens Pendentes:</p>
          <div className="max-h-[200px] space-y-2 overflow-y-auto">
            {pendingItems.map((item) => (
              <PendingItemRow key={item.id} item={item} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
