// The order records the order pages read.
import { directCall } from '@/api/direct';
import { isOk } from '@/checkout/errors';

export interface OrderCoupon {
  name: string;
  type?: string;
  bonus?: number;
  discount?: number;
}

export interface Order {
  id: number;
  status: string;
  package?: { icon?: string; name?: string; description?: string };
  /** A spin store order: it grants `spins` (bonus included) instead of cash. */
  isSpin?: boolean;
  spins?: number;
  baseAmount?: number;
  bonusAmount?: number;
  finalCashAmount?: number;
  finalPrice: number;
  finalPriceFormatted?: string;
  coupon?: OrderCoupon | null;
  secondCoupon?: OrderCoupon | null;
  paymentUrl?: string;
  qrCode?: string;
  qrCodeText?: string;
  createdAt?: string;
  /** Added on arrival: the applied coupons' names, first then second. */
  coupons: string[];
}

export function withCoupons(data: Omit<Order, 'coupons'>): Order {
  const coupons = [data.coupon?.name, data.secondCoupon?.name].filter(
    (name): name is string => typeof name === 'string' && name !== '',
  );
  return { ...data, coupons };
}

export async function fetchOrder(orderId: string): Promise<Order> {
  const res = await directCall(`/api/donations/order/${encodeURIComponent(orderId)}`);
  if (!isOk(res)) throw new Error('Pedido não encontrado');
  const body = (await res.json()) as { data?: Omit<Order, 'coupons'> } | null;
  if (!body?.data) throw new Error('Dados do pedido inválidos');
  return withCoupons(body.data);
}

export const ORDERS_PER_PAGE = 10;

export interface OrdersPage {
  orders: Order[];
  totalPages: number;
  currentPage: number;
}

export async function fetchOrders(page: number): Promise<OrdersPage> {
  const res = await directCall(`/api/donations/orders?page=${page}&limit=${ORDERS_PER_PAGE}`);
  const body = isOk(res)
    ? ((await res.json()) as { success?: unknown; data?: Order[]; pagination?: { totalPages?: number; currentPage?: number } })
    : null;
  if (body?.success !== true) throw new Error('Falha ao carregar pedidos');
  return {
    orders: Array.isArray(body.data) ? body.data : [],
    totalPages: body.pagination?.totalPages ?? 1,
    currentPage: body.pagination?.currentPage ?? page,
  };
}
