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

/** Why "Finalizar Compra" cannot be pressed yet, in the order the player fills the page; null when it can. */
export function missingForFinish(paymentMethod: string | null, buyer: Buyer): string | null {
  if (paymentMethod === null) return 'Escolha o método de pagamento';
  if (buyer.firstName === '') return 'Informe o nome';
  if (buyer.lastName === '') return 'Informe o sobrenome';
  if (buyer.cpf === '') return 'Informe o CPF';
  if (!isValidCpf(buyer.cpf)) return 'CPF inválido';
  return null;
}

const LAST_BUYER_KEY = 'lastBuyer';

/** The buyer of the last order made on this computer (kept in this web view's storage only), or none. */
export function lastBuyer(): Buyer | null {
  try {
    const stored = JSON.parse(localStorage.getItem(LAST_BUYER_KEY) ?? 'null') as Partial<Buyer> | null;
    if (stored === null || typeof stored !== 'object') return null;
    const { firstName, lastName, cpf } = stored;
    if (typeof firstName !== 'string' || typeof lastName !== 'string' || typeof cpf !== 'string') return null;
    return { firstName, lastName, cpf };
  } catch {
    return null;
  }
}

export function rememberBuyer(buyer: Buyer): void {
  try {
    localStorage.setItem(LAST_BUYER_KEY, JSON.stringify({ firstName: buyer.firstName.trim(), lastName: buyer.lastName.trim(), cpf: buyer.cpf }));
  } catch {
    // A storage that refuses only means the fields are asked again next time.
  }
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
