// An order's status as the pages show it, and the moments it is worth a toast.

export type ToastKind = 'success' | 'error' | 'info';

interface StatusLook {
  label: string;
  /** Text colour over a 20 % tint of it. */
  className: string;
}

const LOOKS: Record<string, StatusLook> = {
  completed: { label: 'Concluído', className: 'text-success bg-success/20' },
  failed: { label: 'Falhou', className: 'text-error bg-error/20' },
  cancelled: { label: 'Cancelado', className: 'text-neutral bg-neutral/20' },
};

/** Unknown statuses look pending: the player sees the order still waits for something. */
const PENDING_LOOK: StatusLook = { label: 'Pendente', className: 'text-pending bg-pending/20' };

export function statusLook(status: string | undefined): StatusLook {
  return (status !== undefined && Object.hasOwn(LOOKS, status) ? LOOKS[status] : undefined) ?? PENDING_LOOK;
}

const FINAL = new Set(['completed', 'failed', 'cancelled']);

export function isFinalStatus(status: string | undefined): boolean {
  return status !== undefined && FINAL.has(status);
}

/** The toast for a change seen while watching the order; only a change away from "pending" has one. */
export function statusChangeToast(previous: string | undefined, next: string): { kind: ToastKind; text: string } | null {
  if (previous !== 'pending' || next === 'pending') return null;
  switch (next) {
    case 'completed':
      return { kind: 'success', text: 'Pagamento aprovado com sucesso!' };
    case 'failed':
      return { kind: 'error', text: 'Pagamento falhou' };
    case 'cancelled':
      return { kind: 'info', text: 'Pedido cancelado' };
    default:
      return null;
  }
}
