import { RunStore } from '@/update/runState';
import { RENDER_INTERVAL_MS, throttledView } from './useRunState';

describe('render throttling of the run state', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows a burst of figure changes once, with the newest figures, and a step of the run at once', () => {
    const store = new RunStore();
    const view = throttledView(store);
    const seen: number[] = [];
    const stop = view.subscribe(() => seen.push(view.getSnapshot().filePercent));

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

  it('writes that change nothing shown keep the snapshot and render nothing', () => {
    const store = new RunStore();
    store.set({ serverVersion: '2', localVersion: '2' });
    const view = throttledView(store);
    let renders = 0;
    view.subscribe(() => renders++);
    const before = view.getSnapshot();

    store.set({ serverVersion: '2', gameRunning: false });
    store.setProgress({});
    vi.advanceTimersByTime(RENDER_INTERVAL_MS);
    expect(renders).toBe(0);
    expect(view.getSnapshot()).toBe(before);

    store.setProgress({ verificationProgress: { ...before.progress.verificationProgress, currentChunk: 3 } });
    vi.advanceTimersByTime(RENDER_INTERVAL_MS);
    expect(renders).toBe(1);
    expect(view.getSnapshot().progress.verificationProgress.currentChunk).toBe(3);
  });
});
