// Coupons and what they do to a cash package's price and cash. Rates are hundredths of a percent
// (1000 = 10 %); every amount stays an integer, rounding down.
import { bodyText, isOk } from '@/checkout/errors';
import { directCall } from '@/api/direct';

export const MAX_COUPONS = 2;

export interface CashPackage {
  id: number;
  name: string;
  description: string;
  icon: string;
  cash: number;
  bonus: number;
  price: number;
  priceFormatted?: string;
}

export interface Coupon {
  id: number;
  name: string;
  type: string;
  bonus?: number;
  discount?: number;
  status: boolean;
  initDate?: string;
  endDate?: string;
}

export interface Totals {
  /** Centavos after every discount. */
  price: number;
  cash: number;
  bonus: number;
  totalCash: number;
}

export function computeTotals(pkg: CashPackage | null, coupons: readonly Coupon[]): Totals {
  if (pkg === null) return { price: 0, cash: 0, bonus: 0, totalCash: 0 };
  let price = pkg.price;
  let bonus = pkg.bonus;
  const cash = pkg.cash;
  for (const coupon of coupons) {
    if (coupon.type === 'bonus') {
      bonus += Math.floor((cash * (coupon.bonus ?? 0)) / 10000);
    } else if (coupon.type === 'discount' && coupon.discount) {
      price -= Math.floor((price * coupon.discount) / 10000);
    }
  }
  return { price, cash, bonus, totalCash: cash + bonus };
}

export function isAlreadyApplied(applied: readonly Coupon[], code: string): boolean {
  const wanted = code.toLowerCase();
  return applied.some((coupon) => coupon.name.toLowerCase() === wanted);
}

/** Why a validated coupon cannot be used right now, or null when it can. */
export function couponProblem(coupon: Coupon, now: Date): string | null {
  const time = now.getTime();
  if (coupon.initDate && time < new Date(coupon.initDate).getTime()) return 'Este cupom ainda não está válido';
  if (coupon.endDate && time > new Date(coupon.endDate).getTime()) return 'Este cupom já expirou';
  if (coupon.status === false) return 'Este cupom está inativo';
  return null;
}

/** The rate shown beside an applied coupon. */
export function couponRateText(coupon: Coupon): string {
  return coupon.type === 'discount' ? `-${(coupon.discount ?? 0) / 100}%` : `+${(coupon.bonus ?? 0) / 100}% Bônus`;
}

/**
 * Asks the service about `code` for a package. Answers the coupon, or null when the service said
 * nothing useful (a 2xx answer without `success`).
 */
export async function validateCoupon(code: string, packageId: number): Promise<Coupon | null> {
  const res = await directCall('/api/cupom/validate', { method: 'POST', body: { cupomName: code, packageId } });
  const answer: unknown = await res.json();
  if (!isOk(res)) throw new Error(bodyText(answer, 'message') ?? 'Erro ao validar cupom');
  const body = answer as { success?: unknown; data?: { cupom?: Coupon } };
  if (body.success !== true || !body.data?.cupom) return null;
  return body.data.cupom;
}
