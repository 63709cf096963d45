import { cn } from '@/components/ui/cn';
import { formatDate } from '@/shared/format';
import type { PendingItem } from './wheelApi';

function wonDate(createdAt: string | undefined): string {
  return createdAt ? formatDate(createdAt) : '';
}

export function PendingItemRow({ item, className }: { item: PendingItem; className?: string }) {
  return (
    <div className={cn('flex items-center gap-4 rounded-lg bg-panel-light/50 p-4', className)}>
      {item.image && <img src={item.image} alt={item.prizeName} className="h-12 w-12 rounded-md object-cover" />}
      <div>
        <p className="font-medium text-white">
          {item.prizeName}
          {item.count !== undefined && item.count > 1 && <span className="ml-2 text-bonus">x{item.count}</span>}
        </p>
        <p className="text-xs text-subtle">{wonDate(item.createdAt)}</p>
      </div>
    </div>
  );
}
