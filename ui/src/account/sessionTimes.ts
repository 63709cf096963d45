import { format, formatDistance } from 'date-fns';
import { pt, ptBR } from 'date-fns/locale';

export const RELATIVE_LIMIT_MS = 24 * 60 * 60 * 1000;

function parse(text: string): Date | null {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * "há 30 minutos" / "daqui a 2 minutos" within a day, the local date and time beyond.
 * The European Portuguese locale carries the wording the launcher uses ("aproximadamente",
 * "daqui a"); Brazilian Portuguese would say "cerca de" and "em".
 */
export function lastActiveText(lastActive: string, now: Date = new Date()): string {
  const date = parse(lastActive);
  if (!date) return lastActive;
  if (now.getTime() - date.getTime() < RELATIVE_LIMIT_MS) {
    return formatDistance(date, now, { addSuffix: true, locale: pt });
  }
  return format(date, "dd/MM/yyyy 'às' HH:mm", { locale: ptBR });
}

/** "05 de março de 2026 às 14:07", local time. */
export function signInTimeText(createdAt: string): string {
  const date = parse(createdAt);
  return date ? format(date, "dd 'de' MMMM 'de' yyyy 'às' HH:mm", { locale: ptBR }) : createdAt;
}
