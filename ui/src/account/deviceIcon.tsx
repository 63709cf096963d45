import { CircleHelp, Monitor, Smartphone, Tablet, type LucideIcon } from 'lucide-react';

export type DeviceKind = 'phone' | 'tablet' | 'desktop' | 'unknown';

const RULES: [DeviceKind, string[]][] = [
  ['phone', ['mobile', 'android', 'iphone']],
  ['tablet', ['tablet', 'ipad']],
  ['desktop', ['desktop', 'windows', 'mac', 'linux']],
];

/** First matching rule wins, so an Android tablet counts as a phone. */
export function deviceKind(deviceName: string): DeviceKind {
  const name = deviceName.toLowerCase();
  return RULES.find(([, words]) => words.some((w) => name.includes(w)))?.[0] ?? 'unknown';
}

const ICONS: Record<DeviceKind, LucideIcon> = {
  phone: Smartphone,
  tablet: Tablet,
  desktop: Monitor,
  unknown: CircleHelp,
};

export function DeviceIcon({ deviceName }: { deviceName: string }) {
  const kind = deviceKind(deviceName);
  const Icon = ICONS[kind];
  return <Icon data-device={kind} aria-hidden className="h-5 w-5 text-muted-foreground" />;
}
