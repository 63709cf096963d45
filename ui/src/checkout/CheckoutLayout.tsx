// The store pages' frame: the title, the package column, and once a package is chosen, the gateways,
// the buyer's fields, the page's own parts (coupons, summary) and the finishing button.
import type { ReactNode } from 'react';
import { PageFrame } from '@/shell/PageFrame';
import type { BackTarget } from '@/shell/BackButton';
import { BuyerFields, FinishButton, GatewayTiles, PackageArea, SectionTitle, Separator } from './CheckoutParts';
import type { useCheckout } from './useCheckout';

export function CheckoutLayout<P>({
  title,
  back,
  checkout,
  packages,
  chosen,
  onFinish,
  children,
}: {
  title: string;
  back: BackTarget;
  checkout: ReturnType<typeof useCheckout<P>>;
  /** The package cards. */
  packages: ReactNode;
  chosen: boolean;
  onFinish: () => void;
  /** What the page shows between the buyer's fields and the finishing button. */
  children: ReactNode;
}) {
  return (
    <PageFrame back={back}>
      <h1 className="text-2xl font-bold text-white">{title}</h1>
      <div className="mt-6 grid gap-6 md:grid-cols-2">
        <div className="space-y-4">
          <SectionTitle>Pacotes Disponíveis</SectionTitle>
          <PackageArea loading={checkout.loading} error={checkout.loadError}>
            {packages}
          </PackageArea>
        </div>

        {chosen && (
          <div className="space-y-6">
            <GatewayTiles gateways={checkout.gateways} selected={checkout.paymentMethod} onSelect={checkout.setPaymentMethod} />
            <Separator />
            <BuyerFields buyer={checkout.buyer} onChange={checkout.setBuyer} />
            <Separator />
            {children}
            <FinishButton submitting={checkout.submitting} disabled={!checkout.canFinish} missing={checkout.missing} onClick={onFinish} />
          </div>
        )}
      </div>
    </PageFrame>
  );
}
