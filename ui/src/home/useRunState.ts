import { useSyncExternalStore } from 'react';
import type { RunState } from '@/update/runState';
import type { Updater } from '@/update/updater';

export function useRunState(updater: Updater): RunState {
  return useSyncExternalStore(updater.store.subscribe, updater.store.getState);
}
