import { useMemo, useSyncExternalStore } from 'react';
import type { RunState, RunStore } from '@/update/runState';
import type { Updater } from '@/update/updater';

/** Progress figures reach the screen at most this often: about what the eye follows. */
export const RENDER_INTERVAL_MS = 100;

// Fields whose change is a step of the run (started, ended, failed, blocked, a new version): shown at once.
const STEPS: (keyof RunState)[] = [
  'running',
  'startTime',
  'errorText',
  'localVersion',
  'serverVersion',
  'serverVersionError',
  'verificationOutcome',
  'blocked',
  'gameRunning',
  'retryCounter',
];

/**
 * The store's notifications, thinned for rendering. A run changes its progress figures once per chunk,
 * file and progress event, thousands of times a second on a fast disk, and every notification would
 * render the whole screen; here a figure change waits up to RENDER_INTERVAL_MS, with the changes that
 * come meanwhile, while a step of the run renders at once (with every figure as it stands then).
 */
export function throttledSubscribe(store: RunStore, interval = RENDER_INTERVAL_MS) {
  return (listener: () => void): (() => void) => {
    let shown = store.getState();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const flush = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      shown = store.getState();
      listener();
    };
    const unsubscribe = store.subscribe(() => {
      const next = store.getState();
      if (STEPS.some((key) => next[key] !== shown[key])) flush();
      else timer ??= setTimeout(flush, interval);
    });
    return () => {
      if (timer !== null) clearTimeout(timer);
      unsubscribe();
    };
  };
}

export function useRunState(updater: Updater): RunState {
  const subscribe = useMemo(() => throttledSubscribe(updater.store), [updater.store]);
  return useSyncExternalStore(subscribe, updater.store.getState);
}
