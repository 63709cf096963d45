// Stand-in for the Meus Pedidos page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function OrdersPage() {
  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <h1 className="text-2xl font-bold text-white">Meus Pedidos</h1>
    </PageFrame>
  );
}
