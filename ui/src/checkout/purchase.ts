// The donation order request shared by the cash and spin checkouts.
import { directCall } from '@/api/direct';
import { cpfDigits, isValidCpf } from './cpf';
import { bodyText, isOk } from './errors';

/** Key order is the wire order the service reads. */
export interface PurchaseBody {
  packageId: number;
  isSpin: boolean;
  paymentMethod: string;
  coupons: string[];
  cpf: string;
  finalPrice: number;
  finalCashAmount: number;
  baseAmount: number;
  bonusAmount: number;
  firstName: string;
  lastName: string;
}

export interface Buyer {
  firstName: string;
  lastName: string;
  cpf: string;
}

export interface PurchaseAmounts {
  packageId: number;
  isSpin: boolean;
  paymentMethod: string;
  coupons: string[];
  finalPrice: number;
  finalCashAmount: number;
  baseAmount: number;
  bonusAmount: number;
}

export function purchaseBody(amounts: PurchaseAmounts, buyer: Buyer): PurchaseBody {
  return {
    packageId: amounts.packageId,
    isSpin: amounts.isSpin,
    paymentMethod: amounts.paymentMethod,
    coupons: amounts.coupons,
    cpf: cpfDigits(buyer.cpf),
    finalPrice: amounts.finalPrice,
    finalCashAmount: amounts.finalCashAmount,
    baseAmount: amounts.baseAmount,
    bonusAmount: amounts.bonusAmount,
    firstName: buyer.firstName.trim(),
    lastName: buyer.lastName.trim(),
  };
}

/** The first thing wrong with the buyer's data, as the toast says it; null when all is well. */
export function buyerProblem(buyer: Buyer): string | null {
  if (!isValidCpf(buyer.cpf)) return 'Por favor, insira um CPF válido';
  if (buyer.firstName.trim() === '') return 'Por favor, insira seu nome';
  if (buyer.lastName.trim() === '') return 'Por favor, insira seu sobrenome';
  return null;
}

/** Whether "Finalizar Compra" may be pressed. */
export function canFinish(paymentMethod: string | null, submitting: boolean, buyer: Buyer): boolean {
  return (
    paymentMethod !== null &&
    !submitting &&
    buyer.cpf !== '' &&
    buyer.firstName !== '' &&
    buyer.lastName !== '' &&
    isValidCpf(buyer.cpf)
  );
}

/** Creates the order and answers its id. */
export async function createOrder(body: PurchaseBody): Promise<string | number> {
  const res = await directCall('/api/donations/create', { method: 'POST', body });
  const answer: unknown = await res.json();
  if (!isOk(res)) throw new Error(bodyText(answer, 'message') ?? 'Erro ao processar pagamento');
  return (answer as { orderId: string | number }).orderId;
}

export function orderPath(orderId: string | number): string {
  return `/donation-order/${encodeURIComponent(String(orderId))}`;
}
