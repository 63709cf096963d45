// Money is integer centavos everywhere; reais appear only as display text.

/** "R$ 19.99": two decimals, a point as separator, whatever the locale. */
export function formatReais(centavos: number): string {
  return `R$ ${(centavos / 100).toFixed(2)}`;
}

/** The figure after "R$ ": the service's own formatted text when it sent one. */
export function reaisFigure(centavos: number, formatted?: string | null): string {
  return formatted != null && formatted !== '' ? formatted : (centavos / 100).toFixed(2);
}

/** Cash, bonus and spin counts, grouped as the UI's Brazilian Portuguese does ("1.000") on any system. */
export function formatCount(value: number | null | undefined): string {
  return (value ?? 0).toLocaleString('pt-BR');
}
