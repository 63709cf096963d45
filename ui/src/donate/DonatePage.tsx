// "/donate": cash packages, payment gateway, buyer, up to two coupons, and the purchase.
import { useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { notify } from '@/notify/notify';
import { CheckoutLayout } from '@/checkout/CheckoutLayout';
import { inputLook, SectionTitle, selectableCard, Separator, SummaryRow } from '@/checkout/CheckoutParts';
import { failureText } from '@/checkout/errors';
import { formatCount, formatReais, reaisFigure } from '@/checkout/money';
import { useCheckout } from '@/checkout/useCheckout';
import { pressable } from '@/components/pressable';
import {
  computeTotals,
  couponProblem,
  couponRateText,
  isAlreadyApplied,
  MAX_COUPONS,
  validateCoupon,
  type CashPackage,
  type Coupon,
} from './coupons';

function PackageCard({ pkg, selected, onSelect }: { pkg: CashPackage; selected: boolean; onSelect: () => void }) {
  return (
    <div role="button" aria-pressed={selected} className={selectableCard(selected)} {...pressable(onSelect)}>
      <div className="flex items-center gap-4">
        <img src={pkg.icon} alt={pkg.name} className="h-16 w-16 rounded-md object-cover" />
        <div className="min-w-0 flex-1">
          <h3 className="text-sm font-semibold text-white">{pkg.name}</h3>
          <p className="text-sm text-subtle">{pkg.description}</p>
          {/* In a narrow column the bonus goes under the cash as a whole; the price never breaks. */}
          <div className="mt-2 flex items-center justify-between gap-2">
            <div className="flex flex-wrap gap-x-2 text-sm font-medium text-white">
              <span>{formatCount(pkg.cash)} Cash</span>
              {pkg.bonus > 0 && <span className="text-bonus">+{formatCount(pkg.bonus)} Bônus</span>}
            </div>
            <span className="shrink-0 whitespace-nowrap text-lg font-bold text-primary">{formatReais(pkg.price)}</span>
          </div>
        </div>
      </div>
    </div>
  );
}

export default function DonatePage() {
  const checkout = useCheckout<CashPackage>('/api/packages');
  const [selected, setSelected] = useState<CashPackage | null>(null);
  const [couponCode, setCouponCode] = useState('');
  const [coupons, setCoupons] = useState<Coupon[]>([]);
  const [validating, setValidating] = useState(false);
  const totals = useMemo(() => computeTotals(selected, coupons), [selected, coupons]);
  const full = coupons.length >= MAX_COUPONS;

  const choosePackage = (pkg: CashPackage) => {
    setSelected(pkg);
    checkout.setPaymentMethod(null);
    setCoupons([]);
    setCouponCode('');
  };

  const applyCoupon = async () => {
    if (couponCode === '' || selected === null || full) return;
    if (isAlreadyApplied(coupons, couponCode)) {
      notify.error('Este cupom já foi aplicado');
      return;
    }
    setValidating(true);
    try {
      const coupon = await validateCoupon(couponCode, selected.id);
      if (coupon === null) return;
      const problem = couponProblem(coupon, new Date());
      if (problem !== null) {
        notify.error(problem);
        return;
      }
      setCoupons((applied) => [...applied, coupon]);
      setCouponCode('');
      notify.success('Cupom aplicado com sucesso!');
    } catch (error) {
      notify.error(failureText(error, 'Erro ao validar cupom'));
    } finally {
      setValidating(false);
    }
  };

  const finish = () =>
    checkout.finish(
      selected && {
        packageId: selected.id,
        isSpin: false,
        coupons: coupons.map((c) => c.name),
        finalPrice: totals.price,
        finalCashAmount: totals.totalCash,
        baseAmount: totals.cash,
        bonusAmount: totals.bonus,
      },
      () => {
        setSelected(null);
        setCoupons([]);
      },
    );

  return (
    <CheckoutLayout
      title="Faça uma Doação"
      back={{ label: 'Voltar', to: '/' }}
      checkout={checkout}
      chosen={selected !== null}
      onFinish={() => void finish()}
      packages={checkout.packages.map((pkg) => (
        <PackageCard key={pkg.id} pkg={pkg} selected={selected?.id === pkg.id} onSelect={() => choosePackage(pkg)} />
      ))}
    >
      {selected && (
        <>
          <div className="space-y-4">
            <SectionTitle>Cupons</SectionTitle>
            <div className="flex gap-2">
              <Input
                placeholder="Código do cupom"
                aria-label="Código do cupom"
                className={inputLook}
                value={couponCode}
                disabled={full || validating}
                onChange={(e) => setCouponCode(e.target.value.toUpperCase())}
              />
              <Button disabled={couponCode === '' || full || validating} onClick={() => void applyCoupon()}>
                {validating ? 'Validando...' : 'Aplicar'}
              </Button>
            </div>
            {coupons.map((coupon) => (
              <div key={coupon.id} className="flex items-center justify-between rounded-md bg-panel p-2">
                <span className="text-white">{coupon.name}</span>
                <div className="flex items-center gap-2">
                  <span className="text-bonus">{couponRateText(coupon)}</span>
                  <Button
                    variant="ghost"
                    size="sm"
                    className="text-error hover:text-error-hover"
                    onClick={() => setCoupons((applied) => applied.filter((c) => c.id !== coupon.id))}
                  >
                    Remover
                  </Button>
                </div>
              </div>
            ))}
          </div>
          <Separator />
          <div className="space-y-2">
            <SummaryRow label="Subtotal:">R$ {reaisFigure(selected.price, selected.priceFormatted)}</SummaryRow>
            <SummaryRow label="Cash:">
              {formatCount(totals.cash)} Cash
              {totals.bonus > 0 && <span className="ml-1 text-bonus">(+{formatCount(totals.bonus)} Bônus)</span>}
            </SummaryRow>
            <SummaryRow label="Total:">
              <span className="text-lg font-bold text-primary">{formatReais(totals.price)}</span>
            </SummaryRow>
          </div>
        </>
      )}
    </CheckoutLayout>
  );
}
