import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { pageLoad } from '@/shell/pageLoad';
import { server } from './server';

// The machine running the suite may be busy; waiting longer costs nothing when things are quick.
configure({ asyncUtilTimeout: 5000 });

// jsdom has no layout; Radix's scroll area only needs the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
beforeEach(() => {
  // jsdom cannot load documents; tests read these calls instead.
  vi.spyOn(pageLoad, 'load').mockImplementation(() => undefined);
  vi.spyOn(pageLoad, 'reload').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  server.resetHandlers();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
afterAll(() => server.close());
