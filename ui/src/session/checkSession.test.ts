import { http, HttpResponse } from 'msw';
import { apiUrl, server } from '@/test/server';
import { storeSession } from '@/test/render';
import { checkSession } from './checkSession';

const ana = { name: 'Ana', email: 'ana@example.com' };

function profileAnswers(respond: () => Response) {
  const seen: Request[] = [];
  server.use(
    http.get(apiUrl('/auth/profile'), ({ request }) => {
      seen.push(request);
      return respond();
    }),
  );
  return seen;
}

it('is signed out without a token, asking nobody', async () => {
  expect(await checkSession()).toEqual({ isAuthenticated: false, isLoading: false, user: null });
});

it('trusts a stored user record without the network', async () => {
  storeSession({ token: 't', user: ana });
  expect(await checkSession()).toEqual({ isAuthenticated: true, isLoading: false, user: ana });
});

it('asks the service when the stored user does not parse, and stores the answer', async () => {
  storeSession({ token: 't', user: '{broken' });
  const seen = profileAnswers(() => HttpResponse.json({ success: true, user: ana }));
  expect(await checkSession()).toEqual({ isAuthenticated: true, isLoading: false, user: ana });
  expect(seen[0]!.headers.get('authorization')).toBe('Bearer t');
  expect(JSON.parse(localStorage.getItem('user')!)).toEqual(ana);
});

describe.each([
  { name: '200 success without user', respond: () => HttpResponse.json({ success: true }), keepsToken: false },
  { name: '200 success false', respond: () => HttpResponse.json({ success: false, user: ana }), keepsToken: false },
  { name: '401', respond: () => HttpResponse.json({}, { status: 401 }), keepsToken: false },
  { name: '403 plain text', respond: () => HttpResponse.text('no', { status: 403 }), keepsToken: false },
  {
    name: '500 with a session code',
    respond: () => HttpResponse.json({ code: 'SESSION_TERMINATED' }, { status: 500 }),
    keepsToken: false,
  },
  { name: '500 without a code', respond: () => HttpResponse.json({ message: 'x' }, { status: 500 }), keepsToken: true },
  { name: 'an unreachable service', respond: () => HttpResponse.error(), keepsToken: true },
])('with a token, no user record and $name', ({ respond, keepsToken }) => {
  it(`is signed out and ${keepsToken ? 'keeps' : 'removes'} the token`, async () => {
    storeSession({ token: 't' });
    profileAnswers(respond);
    expect(await checkSession()).toEqual({ isAuthenticated: false, isLoading: false, user: null });
    expect(localStorage.getItem('token')).toBe(keepsToken ? 't' : null);
    expect(localStorage.getItem('user')).toBeNull();
  });
});
