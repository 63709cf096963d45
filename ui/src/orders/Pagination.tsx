import { Button } from '@/components/ui/button';

export function Pagination({ page, totalPages, onChange }: { page: number; totalPages: number; onChange: (page: number) => void }) {
  const pages = Array.from({ length: Math.max(totalPages, 0) }, (_, i) => i + 1);
  return (
    // Kept at the bottom of the main column while a long list scrolls above it.
    <nav aria-label="Paginação" className="sticky bottom-0 my-4 flex justify-center gap-2 bg-[#18181b]/90 py-2">
      <Button variant="outline" size="sm" disabled={page <= 1} onClick={() => onChange(page - 1)}>
        Anterior
      </Button>
      {pages.map((n) => (
        <Button key={n} variant={n === page ? 'default' : 'outline'} size="sm" aria-current={n === page ? 'page' : undefined} onClick={() => onChange(n)}>
          {n}
        </Button>
      ))}
      <Button variant="outline" size="sm" disabled={page >= totalPages} onClick={() => onChange(page + 1)}>
        Próxima
      </Button>
    </nav>
  );
}
