// Settings of ours that the UI needs. The host injects the values it runs with as
// `window.__HOST__.config`; outside the host (Vite dev server, tests) the defaults from the
// repository's config/settings.json apply, the same file the host's build reads.
import defaults from '@settings';
import type { HostConfig } from '@/bridge';

export type UiConfig = HostConfig;

function pick<K extends keyof UiConfig>(key: K): UiConfig[K] {
  const injected = typeof window !== 'undefined' ? window.__HOST__?.config?.[key] : undefined;
  return (injected ?? (defaults as UiConfig)[key]) as UiConfig[K];
}

const withoutTrailingSlash = (address: string) => address.replace(/\/+$/, '');

/** Read on each access, so a value injected after this module loaded is still seen. */
export const config: Readonly<UiConfig> = {
  get apiBase() {
    return withoutTrailingSlash(pick('apiBase'));
  },
  get releaseBase() {
    return withoutTrailingSlash(pick('releaseBase'));
  },
  get fileHosts() {
    return pick('fileHosts');
  },
  get panelHost() {
    return pick('panelHost');
  },
  get avatarUrl() {
    return withoutTrailingSlash(pick('avatarUrl'));
  },
  get signInTitle() {
    return pick('signInTitle');
  },
  get wheelInSidebar() {
    return pick('wheelInSidebar') === true;
  },
};
