import { cn } from '@/components/ui/cn';
import { statusLook } from './orderStatus';

export function StatusChip({ status }: { status: string | undefined }) {
  const look = statusLook(status);
  return <span className={cn('rounded-full px-3 py-1 text-sm', look.className)}>{look.label}</span>;
}
