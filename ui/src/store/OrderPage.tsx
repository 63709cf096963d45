// Stand-in for the Pedido page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function OrderPage() {
  return (
    <PageFrame back={{ label: 'Voltar para a loja', to: '/donate' }}>
      <h1 className="text-2xl font-bold text-white">Pedido</h1>
    </PageFrame>
  );
}
