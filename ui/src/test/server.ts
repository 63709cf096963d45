// HTTP mocked at the network boundary: each test installs the handlers it needs; any request
// without one fails the test.
import { setupServer } from 'msw/node';
import { config } from '@/config';

export const server = setupServer();

/** Full address of a REST path, as the UI sends it. */
export const apiUrl = (path: string) => config.apiBase + path;
