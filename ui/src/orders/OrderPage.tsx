// "/donation-order/:orderId": one order, how to pay it while it is pending, and its status live.
import type { ReactNode } from 'react';
import { useParams } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { notify } from '@/notify/notify';
import { PageFrame } from '@/shell/PageFrame';
import { Separator } from '@/checkout/CheckoutParts';
import { formatCount, reaisFigure } from '@/checkout/money';
import type { Order } from './orderApi';
import { OrderQrCode } from './OrderQrCode';
import { StatusChip } from './StatusChip';
import { useOrderWatch } from './useOrderWatch';

function FullWindow({ children }: { children: ReactNode }) {
  return <div className="flex min-h-screen items-center justify-center bg-window">{children}</div>;
}

function Figure({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <p className="text-sm text-subtle">{label}</p>
      <p className="font-medium text-white">{children}</p>
    </div>
  );
}

function CouponChips({ order }: { order: Order }) {
  return (
    <div className="flex flex-wrap gap-2">
      {order.coupons.map((name, index) => {
        let suffix: ReactNode = null;
        if (index === 0 && order.coupon?.type === 'bonus') {
          suffix = <span className="ml-1 text-bonus">(+{(order.coupon.bonus ?? 0) / 100}% Bônus)</span>;
        } else if (index === 1 && order.secondCoupon?.type === 'discount') {
          suffix = <span className="ml-1 text-primary">(-{(order.secondCoupon.discount ?? 0) / 100}%)</span>;
        }
        return (
          <span key={`${index}-${name}`} className="rounded-full bg-panel-light px-3 py-1 text-sm text-white">
            {name}
            {suffix}
          </span>
        );
      })}
    </div>
  );
}

function copyPixCode(text: string) {
  // The toast does not wait for the clipboard: the write is asked for and the player told at once.
  navigator.clipboard?.writeText(text).catch(() => undefined);
  notify.success('Código PIX copiado!');
}

function PaymentBox({ order }: { order: Order }) {
  const qrValue = order.qrCodeText || order.qrCode;
  return (
    <div className="flex flex-col items-center justify-center gap-4 rounded-lg bg-panel-light/50 p-6 text-center">
      <h3 className="text-lg font-semibold text-white">Pagamento</h3>
      {order.qrCode ? (
        <>
          <div className="rounded-lg bg-white p-3" data-testid="pix-qr">
            <OrderQrCode value={qrValue ?? ''} />
          </div>
          <p className="text-center text-sm text-subtle">Escaneie o QR Code acima para realizar o pagamento</p>
          {order.qrCodeText && (
            <Button variant="outline" className="w-full" onClick={() => copyPixCode(order.qrCodeText ?? '')}>
              Copiar código PIX
            </Button>
          )}
        </>
      ) : (
        <>
          <p className="text-subtle">Você será redirecionado para a página de pagamento</p>
          <Button className="w-full" onClick={() => window.open(order.paymentUrl, '_blank')}>
            Ir para pagamento
          </Button>
        </>
      )}
    </div>
  );
}

export default function OrderPage() {
  const { orderId } = useParams();
  const { order, loading } = useOrderWatch(orderId);

  if (loading) {
    return (
      <FullWindow>
        <p className="text-white">Carregando pedido...</p>
      </FullWindow>
    );
  }
  if (!order) {
    return (
      <FullWindow>
        <p className="text-error">Pedido não encontrado</p>
      </FullWindow>
    );
  }

  return (
    <PageFrame back={{ label: 'Voltar para a loja', to: '/donate' }}>
      <div className="mx-auto w-full max-w-3xl rounded-lg bg-panel p-6">
        <div className="flex items-center justify-between">
          <h1 className="text-xl font-bold text-white">Pedido #{order.id}</h1>
          <StatusChip status={order.status} />
        </div>
        <div className="mt-6 grid h-[400px] grid-cols-2 gap-6">
          <div className="space-y-4">
            <h2 className="text-lg font-semibold text-white">Detalhes do Pacote</h2>
            <div className="flex items-center gap-4 rounded-lg bg-panel-light p-4">
              {order.package?.icon && <img src={order.package.icon} alt={order.package.name ?? ''} className="h-16 w-16 rounded-md object-cover" />}
              <div>
                <p className="font-medium text-white">{order.package?.name}</p>
                <p className="text-sm text-subtle">{order.package?.description}</p>
              </div>
            </div>
            <div className="grid grid-cols-2 gap-3">
              {order.isSpin ? (
                // A spin order's cash figures are all 0: what it buys is spins.
                <Figure label="Giros:">{formatCount(order.spins)} Giros</Figure>
              ) : (
                <>
                  <Figure label="Cash Base:">{formatCount(order.baseAmount)}</Figure>
                  <Figure label="Bônus:">
                    <span className="text-bonus">+{formatCount(order.bonusAmount)}</span>
                  </Figure>
                  <Figure label="Total Cash:">{formatCount(order.finalCashAmount)}</Figure>
                </>
              )}
              <Figure label="Valor:">
                <span className="text-primary">R$ {reaisFigure(order.finalPrice, order.finalPriceFormatted)}</span>
              </Figure>
            </div>
            {order.coupons.length > 0 && (
              <>
                <Separator />
                <h3 className="font-medium text-white">Cupons Aplicados</h3>
                <CouponChips order={order} />
              </>
            )}
          </div>
          {order.status === 'pending' && <PaymentBox order={order} />}
        </div>
      </div>
    </PageFrame>
  );
}
