import { ArrowLeft } from 'lucide-react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';

export interface BackTarget {
  label: string;
  to: string;
}

export function BackButton({ label, to }: BackTarget) {
  const navigate = useNavigate();
  return (
    <div className="mb-4">
      <Button variant="ghost" className="bg-transparent text-white hover:bg-panel hover:text-zinc-100" onClick={() => navigate(to)}>
        <ArrowLeft />
        {label}
      </Button>
    </div>
  );
}
