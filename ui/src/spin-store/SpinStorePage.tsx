// "/spin-store": packages of prize-wheel spins, bought through the donation order flow.
import { useState } from 'react';
import { CheckoutLayout } from '@/checkout/CheckoutLayout';
import { selectableCard, SummaryRow } from '@/checkout/CheckoutParts';
import { useCheckout } from '@/checkout/useCheckout';
import { pressable } from '@/components/pressable';

export interface SpinPackage {
  id: number;
  name: string;
  spins: number;
  bonus: number;
  /** Sent back untouched as the order's `finalPrice`. */
  price: number;
  priceFormatted: string;
}

export default function SpinStorePage() {
  const checkout = useCheckout<SpinPackage>('/api/wheel/packages');
  const [selected, setSelected] = useState<SpinPackage | null>(null);

  const choosePackage = (pkg: SpinPackage) => {
    setSelected(pkg);
    checkout.setPaymentMethod(null);
  };

  const finish = () =>
    checkout.finish(
      selected && {
        packageId: selected.id,
        isSpin: true,
        coupons: [],
        finalPrice: selected.price,
        finalCashAmount: 0,
        baseAmount: 0,
        bonusAmount: 0,
      },
      () => setSelected(null),
    );

  return (
    <CheckoutLayout
      title="Comprar Giros da Roleta"
      back={{ label: 'Voltar para Roleta', to: '/roulette' }}
      checkout={checkout}
      chosen={selected !== null}
      onFinish={() => void finish()}
      packages={checkout.packages.map((pkg) => (
        <div
          key={pkg.id}
          role="button"
          aria-pressed={selected?.id === pkg.id}
          className={selectableCard(selected?.id === pkg.id)}
          {...pressable(() => choosePackage(pkg))}
        >
          <h3 className="text-sm font-semibold text-white">{pkg.name}</h3>
          <div className="mt-2 flex items-center justify-between">
            <div className="text-sm font-medium text-white">
              {pkg.spins} Giros
              {pkg.bonus > 0 && <span className="ml-2 text-bonus">+{pkg.bonus} Bônus</span>}
            </div>
            <span className="text-lg font-bold text-primary">R$ {pkg.priceFormatted}</span>
          </div>
        </div>
      ))}
    >
      {selected && (
        <div className="space-y-2">
          <SummaryRow label="Total de Giros:">
            {selected.spins} Giros
            {selected.bonus > 0 && <span className="ml-1 text-bonus">(+{selected.bonus} Bônus)</span>}
          </SummaryRow>
          <SummaryRow label="Total:">
            <span className="text-lg font-bold text-primary">R$ {selected.priceFormatted}</span>
          </SummaryRow>
        </div>
      )}
    </CheckoutLayout>
  );
}
