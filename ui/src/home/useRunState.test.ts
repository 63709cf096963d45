import { RunStore } from '@/update/runState';
import { RENDER_INTERVAL_MS, throttledSubscribe } from './useRunState';

describe('render throttling of the run state', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows a burst of figure changes once, with the newest figures, and a step of the run at once', () => {
    const store = new RunStore();
    const seen: number[] = [];
    const stop = throttledSubscribe(store)(() => seen.push(store.getState().filePercent));

    for (let i = 1; i <= 50; i++) store.set({ filePercent: i });
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(RENDER_INTERVAL_MS);
    expect(seen).toEqual([50]);

    store.set({ filePercent: 60 });
    store.set({ running: true });
    expect(seen).toEqual([50, 60]);
    // The step took the waiting figures with it: nothing is left to show.
    vi.advanceTimersByTime(RENDER_INTERVAL_MS);
    expect(seen).toEqual([50, 60]);

    store.set({ filePercent: 70 });
    stop();
    vi.advanceTimersByTime(RENDER_INTERVAL_MS);
    expect(seen).toEqual([50, 60]);
  });
});
