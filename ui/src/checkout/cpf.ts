// The buyer's CPF as typed into the checkout forms: what the field shows and whether the number
// passes the two check digits.

const CPF_LENGTH = 11;
const FIELD_LENGTH = 14; // "000.000.000-00"

export function cpfDigits(text: string): string {
  return text.replace(/\D/g, '');
}

/**
 * What the field shows after a change: bare digits until there are 11, then the grouped form of the
 * first 11. Digits typed past that are dropped.
 */
export function formatCpfField(text: string): string {
  const digits = cpfDigits(text);
  if (digits.length < CPF_LENGTH) return digits;
  const d = digits.slice(0, CPF_LENGTH);
  const grouped = `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9, 11)}`;
  return grouped.slice(0, FIELD_LENGTH);
}

function checkDigit(digits: number[], count: number): number {
  let sum = 0;
  for (let i = 0; i < count; i++) sum += (digits[i] ?? 0) * (count + 1 - i);
  const rest = (sum * 10) % 11;
  return rest === 10 ? 0 : rest;
}

/** The standard CPF test on the digits of `text`; eleven equal digits never pass. */
export function isValidCpf(text: string): boolean {
  const raw = cpfDigits(text);
  if (raw.length !== CPF_LENGTH || /^(\d)\1{10}$/.test(raw)) return false;
  const digits = [...raw].map(Number);
  return checkDigit(digits, 9) === digits[9] && checkDigit(digits, 10) === digits[10];
}
