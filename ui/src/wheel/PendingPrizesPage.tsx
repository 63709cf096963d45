// Stand-in for the Prêmios Pendentes page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function PendingPrizesPage() {
  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <h1 className="text-2xl font-bold text-white">Prêmios Pendentes</h1>
    </PageFrame>
  );
}
