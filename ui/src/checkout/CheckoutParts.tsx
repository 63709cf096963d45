// Pieces the cash and spin checkouts share: the package list area, the gateway tiles, the buyer
// fields, the separator and the finishing button.
import type { ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Input } from '@/components/ui/input';
import { ScrollArea } from '@/components/ui/scroll-area';
import { formatCpfField } from './cpf';
import type { Buyer } from './purchase';
import type { Gateway } from './catalog';

export const inputLook = 'bg-panel border-panel-light text-white placeholder:text-muted-foreground';

export function Separator() {
  return <div role="separator" className="h-px w-full shrink-0 bg-border" />;
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="text-lg font-semibold text-white">{children}</h2>;
}

export function PackageArea({ loading, error, children }: { loading: boolean; error: string | null; children: ReactNode }) {
  return (
    <ScrollArea className="h-[400px] rounded-md border p-4">
      {loading ? (
        <p className="text-center text-white">Carregando pacotes...</p>
      ) : error !== null ? (
        <p className="text-center text-error">{error}</p>
      ) : (
        <div className="space-y-4">{children}</div>
      )}
    </ScrollArea>
  );
}

export function selectableCard(selected: boolean): string {
  return cn(
    'cursor-pointer rounded-lg border p-4 transition-colors',
    selected ? 'border-primary bg-panel' : 'hover:bg-window',
  );
}

export function GatewayTiles({
  gateways,
  selected,
  onSelect,
}: {
  gateways: Gateway[];
  selected: string | null;
  onSelect: (id: string) => void;
}) {
  return (
    <div className="space-y-4">
      <SectionTitle>Método de Pagamento</SectionTitle>
      <div className="grid grid-cols-2 gap-4">
        {gateways.map((gateway) => {
          const id = String(gateway.id);
          return (
            <button
              key={id}
              type="button"
              aria-pressed={selected === id}
              aria-label={gateway.name}
              onClick={() => onSelect(id)}
              className={cn(
                'flex cursor-pointer flex-col items-center gap-2 rounded-lg border p-4 transition-colors',
                selected === id ? 'border-primary bg-panel' : 'hover:bg-window',
              )}
            >
              <img src={gateway.icon} alt={gateway.name} className="h-8 w-auto object-contain" />
              <span className="text-sm text-white">{gateway.name}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function BuyerFields({ buyer, onChange }: { buyer: Buyer; onChange: (buyer: Buyer) => void }) {
  return (
    <div className="space-y-4">
      <SectionTitle>Dados do Comprador</SectionTitle>
      <div className="grid grid-cols-2 gap-4">
        <Input
          placeholder="Nome"
          aria-label="Nome"
          className={inputLook}
          value={buyer.firstName}
          onChange={(e) => onChange({ ...buyer, firstName: e.target.value })}
        />
        <Input
          placeholder="Sobrenome"
          aria-label="Sobrenome"
          className={inputLook}
          value={buyer.lastName}
          onChange={(e) => onChange({ ...buyer, lastName: e.target.value })}
        />
      </div>
      <Input
        placeholder="CPF (000.000.000-00)"
        aria-label="CPF"
        inputMode="numeric"
        maxLength={14}
        className={inputLook}
        value={buyer.cpf}
        onChange={(e) => onChange({ ...buyer, cpf: formatCpfField(e.target.value) })}
      />
    </div>
  );
}

/**
 * The finishing button, kept at the bottom of the main column while the page above it scrolls, with
 * the reason it cannot be pressed yet.
 */
export function FinishButton({
  submitting,
  disabled,
  missing,
  onClick,
}: {
  submitting: boolean;
  disabled: boolean;
  missing: string | null;
  onClick: () => void;
}) {
  return (
    <div className="sticky bottom-0 space-y-2 bg-[#18181b]/90 py-2">
      {disabled && !submitting && missing !== null && (
        <p id="finish-missing" role="status" className="text-sm text-[#f87171]">
          {missing}
        </p>
      )}
      <Button size="lg" className="w-full" disabled={disabled} onClick={onClick} aria-describedby={disabled && missing !== null ? 'finish-missing' : undefined}>
        {submitting ? 'Processando...' : 'Finalizar Compra'}
      </Button>
    </div>
  );
}

export function SummaryRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between text-white">
      <span>{label}</span>
      <span>{children}</span>
    </div>
  );
}
