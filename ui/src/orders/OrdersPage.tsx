// "/donation-orders": the player's orders, ten to a page; a card opens its order page.
import { formatDate } from '@/shared/format';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { pressable } from '@/components/pressable';
import { notify } from '@/notify/notify';
import { PageFrame } from '@/shell/PageFrame';
import { failureText } from '@/checkout/errors';
import { formatCount, formatReais } from '@/checkout/money';
import { fetchOrders, type Order } from './orderApi';
import { Pagination } from './Pagination';
import { StatusChip } from './StatusChip';

function orderDate(createdAt: string | undefined): string {
  return createdAt ? formatDate(createdAt) : '';
}

function OrderCard({ order, onOpen }: { order: Order; onOpen: () => void }) {
  return (
    <div
      role="link"
      {...pressable(onOpen)}
      className="flex cursor-pointer items-center justify-between rounded-lg bg-panel/50 p-4 transition-colors hover:bg-panel"
    >
      <div className="flex items-center gap-4">
        {order.package?.icon && <img src={order.package.icon} alt={order.package.name ?? ''} className="h-12 w-12 rounded-md object-cover" />}
        <div>
          <p className="font-medium text-white">{order.package?.name}</p>
          <p className="text-sm text-subtle">
            Pedido #{order.id} • {orderDate(order.createdAt)}
          </p>
        </div>
      </div>
      <div className="flex items-center gap-4">
        <div className="text-right">
          <p className="font-medium text-white">{formatReais(order.finalPrice)}</p>
          <p className="text-sm text-subtle">{formatCount(order.finalCashAmount)} Cash</p>
        </div>
        <StatusChip status={order.status} />
      </div>
    </div>
  );
}

export default function OrdersPage() {
  const navigate = useNavigate();
  const [orders, setOrders] = useState<Order[]>([]);
  const [loading, setLoading] = useState(true);
  const [page, setPage] = useState(1);
  const [totalPages, setTotalPages] = useState(1);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    fetchOrders(page)
      .then((answer) => {
        if (!alive) return;
        setOrders(answer.orders);
        setTotalPages(answer.totalPages);
        setPage(answer.currentPage);
      })
      .catch((failure: unknown) => {
        if (!alive) return;
        setError(failureText(failure, 'Erro ao carregar pedidos'));
        notify.error('Erro ao carregar pedidos');
      })
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [page]);

  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <div className="flex h-[576px] flex-col">
        <h1 className="mb-4 text-2xl font-bold text-white">Meus Pedidos</h1>
        {loading ? (
          <p className="text-center text-white">Carregando pedidos...</p>
        ) : error !== null ? (
          <p className="text-center text-error">{error}</p>
        ) : (
          <>
            <div className="min-h-0 flex-1 space-y-4 overflow-y-auto">
              {orders.map((order) => (
                <OrderCard key={order.id} order={order} onOpen={() => navigate(`/donation-order/${order.id}`)} />
              ))}
            </div>
            <Pagination page={page} totalPages={totalPages} onChange={setPage} />
          </>
        )}
      </div>
    </PageFrame>
  );
}
