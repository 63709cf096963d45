import { CirclePlay, DollarSign, Dices, Lock, Table, Users, type LucideIcon } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { config } from '@/config';

interface Entry {
  label: string;
  to: string;
  icon: LucideIcon;
  /** Usable while the game is being updated. */
  keepsDuringUpdate: boolean;
}

const ENTRIES: Entry[] = [
  { label: 'Jogar', to: '/', icon: CirclePlay, keepsDuringUpdate: true },
  { label: 'Alterar Senha', to: '/change-password', icon: Lock, keepsDuringUpdate: false },
  { label: 'Gerenciar Sessões', to: '/account/sessions', icon: Users, keepsDuringUpdate: false },
  { label: 'Donatar', to: '/donate', icon: DollarSign, keepsDuringUpdate: false },
  { label: 'Meus Pedidos', to: '/donation-orders', icon: Table, keepsDuringUpdate: false },
];

// The prize wheel (with its pending prizes and the way to the spin store) is reached from the sidebar
// only when the operator's build says so (wheelInSidebar); otherwise only by its path.
const WHEEL: Entry = { label: 'Roleta', to: '/roulette', icon: Dices, keepsDuringUpdate: false };

export function Sidebar({ updateInProgress }: { updateInProgress: boolean }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <nav aria-label="Navegação" className="flex flex-col gap-1 px-3 pt-6 pb-12">
      {(config.wheelInSidebar ? [...ENTRIES, WHEEL] : ENTRIES).map(({ label, to, icon: Icon, keepsDuringUpdate }) => {
        const inert = updateInProgress && !keepsDuringUpdate;
        return (
          <Button
            key={to}
            variant={pathname === to ? 'secondary' : 'ghost'}
            aria-disabled={inert || undefined}
            className={cn('w-full justify-start text-white', inert && 'cursor-not-allowed opacity-50 hover:bg-transparent')}
            onClick={() => {
              if (!inert) navigate(to);
            }}
          >
            <Icon />
            {label}
          </Button>
        );
      })}
    </nav>
  );
}
