// "/roulette": the prize wheel, the prizes it holds, and what was won but not yet collected.
import { SquarePlus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ScrollArea } from '@/components/ui/scroll-area';
import { notify } from '@/notify/notify';
import { PageFrame } from '@/shell/PageFrame';
import { failureText } from '@/checkout/errors';
import { formatCount } from '@/checkout/money';
import { PrizeWheel } from './PrizeWheel';
import { rarityLook, type Prize, type WheelData } from './wheel';
import { loadSpins, loadWheel } from './wheelApi';

function PrizeCard({ prize }: { prize: Prize }) {
  const look = rarityLook(prize.rarity);
  return (
    <div
      className="flex items-center gap-4 rounded-lg border-l-4 bg-panel/50 p-4 transition-colors hover:bg-panel/70"
      style={{ borderLeftColor: look.border ?? 'transparent' }}
    >
      {prize.image && <img src={prize.image} alt={prize.name} className="h-12 w-12 rounded-md object-cover" />}
      <div>
        <p className="font-medium text-white">{prize.name}</p>
        <p className="text-sm">
          <span style={{ color: look.color }}>{look.label}</span>
          {prize.type === 'CASH' && !!prize.value && <span className="ml-4 text-bonus">{formatCount(prize.value)} Cash</span>}
        </p>
      </div>
    </div>
  );
}

export default function RoulettePage() {
  const navigate = useNavigate();
  const [wheel, setWheel] = useState<WheelData | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [spins, setSpins] = useState(0);
  const [pendingSlot, setPendingSlot] = useState<HTMLDivElement | null>(null);

  const reloadSpins = useCallback(async () => {
    try {
      setSpins(await loadSpins());
    } catch {
      notify.error('Erro ao carregar giros disponíveis');
    }
  }, []);

  useEffect(() => {
    let alive = true;
    const details = loadWheel()
      .then((data) => alive && setWheel(data))
      .catch((failure: unknown) => {
        if (!alive) return;
        setError(failureText(failure, 'Erro desconhecido'));
        notify.error('Erro ao carregar detalhes da roleta');
        setWheel(null);
      });
    void Promise.all([details, reloadSpins()]).then(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [reloadSpins]);

  const prizes = wheel?.prizes ?? [];

  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      {/* At the window's height both actions stay in view: the spin controls under the wheel, with the
          title's figures beside the store button, and the pending panel ("Coletar") at the top of the
          prizes' column, whose list takes the height that is left. */}
      <div className="grid gap-8 lg:h-[calc(100vh-1px-76px)] lg:grid-cols-2">
        <div className="flex flex-col items-center">
          <h1 className="mb-6 text-2xl font-bold text-white">Roleta da Sorte</h1>
          {loading ? (
            <p className="text-white">Carregando roleta...</p>
          ) : error !== null ? (
            <p className="text-error">{error}</p>
          ) : wheel && wheel.items.length > 0 ? (
            <div className="flex w-full flex-col items-center gap-4">
              <div className="flex items-center gap-4">
                <p className="text-sm text-white">
                  Giros Disponíveis: <span className="font-bold text-primary">{spins}</span>
                </p>
                <Button
                  variant="outline"
                  className="text-white hover:bg-panel hover:text-primary"
                  onClick={() => navigate('/spin-store')}
                >
                  <SquarePlus />
                  Comprar Giros
                </Button>
              </div>
              <PrizeWheel items={wheel.items} spins={spins} onSpinEnded={() => void reloadSpins()} pendingSlot={pendingSlot} />
            </div>
          ) : (
            <div className="flex h-[300px] w-[300px] items-center justify-center rounded-full border-4 border-[#374151]">
              <p className="text-center text-white">Nenhum prêmio disponível</p>
            </div>
          )}
        </div>

        <div className="flex min-h-0 flex-col gap-4">
          <div ref={setPendingSlot} />
          <h2 className="text-2xl font-bold text-white">Prêmios Disponíveis</h2>
          {prizes.length > 0 ? (
            <ScrollArea className="h-[500px] min-h-0 pr-4 lg:h-auto lg:max-h-[500px] lg:flex-1">
              <div className="space-y-4">
                {prizes.map((prize) => (
                  <PrizeCard key={prize.id} prize={prize} />
                ))}
              </div>
            </ScrollArea>
          ) : (
            <p className="text-center text-faint">
              {loading ? 'Carregando detalhes...' : error !== null ? 'Erro ao carregar detalhes' : 'Nenhum prêmio disponível'}
            </p>
          )}
        </div>
      </div>
    </PageFrame>
  );
}
