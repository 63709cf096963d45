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
  'retryNotice',
  'downloadsPaused',
];

/** Equal plain data: the store writes fresh objects (progress, samples) that often hold the same figures. */
function same(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => same((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * The store's state as the screen shows it, thinned for rendering. A run changes its progress figures
 * once per chunk, file and progress event, thousands of times a second on a fast disk, and every
 * notification would render the whole screen; here a figure change waits up to RENDER_INTERVAL_MS,
 * with the changes that come meanwhile, while a step of the run renders at once (with every figure as
 * it stands then). A notification that changes nothing shown (the game watch writes the same versions
 * at each cycle) renders nothing: the snapshot keeps its identity.
 */
export function throttledView(store: RunStore, interval = RENDER_INTERVAL_MS) {
  let shown = store.getState();
  const take = (): boolean => {
    const next = store.getState();
    if (same(next, shown)) return false;
    shown = next;
    return true;
  };
  const subscribe = (listener: () => void): (() => void) => {
    take();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const flush = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (take()) listener();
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
  return { subscribe, getSnapshot: () => shown };
}

export function useRunState(updater: Updater): RunState {
  const view = useMemo(() => throttledView(updater.store), [updater.store]);
  return useSyncExternalStore(view.subscribe, view.getSnapshot);
}

/**
 * Only `keys` of the state: a component that shows no progress figure renders at a step of the run, not
 * ten times a second while it runs. `keys` should be a constant.
 */
export function useRunFields<K extends keyof RunState>(updater: Updater, keys: readonly K[]): Pick<RunState, K> {
  const view = useMemo(() => {
    const base = throttledView(updater.store);
    const pick = () => Object.fromEntries(keys.map((key) => [key, base.getSnapshot()[key]])) as Pick<RunState, K>;
    let picked = pick();
    const getSnapshot = () => {
      const next = pick();
      if (!same(next, picked)) picked = next;
      return picked;
    };
    return { subscribe: base.subscribe, getSnapshot };
  }, [updater.store, keys]);
  return useSyncExternalStore(view.subscribe, view.getSnapshot);
}
