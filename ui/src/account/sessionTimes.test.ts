import { lastActiveText, signInTimeText } from './sessionTimes';

const now = new Date(2026, 2, 5, 14, 0, 0);
const minutesAgo = (m: number) => new Date(now.getTime() - m * 60_000).toISOString();

it.each([
  [0.2, 'há menos de um minuto'],
  [1, 'há 1 minuto'],
  [30, 'há 30 minutos'],
  [44, 'há 44 minutos'],
  [45, 'há aproximadamente 1 hora'],
  [100, 'há aproximadamente 2 horas'],
  [23 * 60 + 59, 'há aproximadamente 24 horas'],
  [-2, 'daqui a 2 minutos'],
  [25 * 60, '04/03/2026 às 13:00'],
  [24 * 60, '04/03/2026 às 14:00'],
])('last activity %d minutes ago reads "%s"', (minutes, text) => {
  expect(lastActiveText(minutesAgo(minutes), now)).toBe(text);
});

it.each([
  [new Date(2026, 2, 5, 9, 7), '05 de março de 2026 às 09:07'],
  [new Date(2025, 11, 31, 23, 59), '31 de dezembro de 2025 às 23:59'],
])('sign-in time %s reads "%s"', (date, text) => {
  expect(signInTimeText(date.toISOString())).toBe(text);
});

it('shows an unreadable date as it came', () => {
  expect(lastActiveText('ontem', now)).toBe('ontem');
  expect(signInTimeText('')).toBe('');
});
