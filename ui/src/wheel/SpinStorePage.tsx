// Stand-in for the Loja de Giros page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function SpinStorePage() {
  return (
    <PageFrame back={{ label: 'Voltar para Roleta', to: '/roulette' }}>
      <h1 className="text-2xl font-bold text-white">Loja de Giros</h1>
    </PageFrame>
  );
}
