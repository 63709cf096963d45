import { http, HttpResponse } from 'msw';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { apiUrl, server } from '@/test/server';
import { api, ApiError, NO_ANSWER_TEXT, PREPARE_FAILED_TEXT } from './client';

const answer = (status: number, body?: unknown) =>
  http.all(apiUrl('/auth/thing'), () =>
    body === undefined
      ? new HttpResponse(null, { status })
      : typeof body === 'string'
        ? HttpResponse.text(body, { status })
        : HttpResponse.json(body as object, { status }),
  );

beforeEach(() => {
  vi.spyOn(notify, 'error');
});

describe('request steps', () => {
  it('sends JSON, the bearer token and renamed credentials', async () => {
    localStorage.setItem('token', 'tok-1');
    let seen: Request | undefined;
    server.use(
      http.post(apiUrl('/auth/thing'), async ({ request }) => {
        seen = request.clone();
        return HttpResponse.json({ ok: 1 });
      }),
    );
    await api.post('/auth/thing', { username: 'ana', password: 'p', keep: 1 });
    expect(seen!.headers.get('content-type')).toBe('application/json');
    expect(seen!.headers.get('authorization')).toBe('Bearer tok-1');
    expect(await seen!.json()).toEqual({ name: 'ana', passwd: 'p', keep: 1 });
  });

  it('sends no Authorization header without a stored token', async () => {
    let auth: string | null = 'unset';
    server.use(
      http.get(apiUrl('/auth/thing'), ({ request }) => {
        auth = request.headers.get('authorization');
        return HttpResponse.json({});
      }),
    );
    await api.get('/auth/thing');
    expect(auth).toBeNull();
  });

  it('fails with the preparation text when the body cannot be written', async () => {
    await expect(api.post('/auth/thing', { n: BigInt(1) })).rejects.toThrow(PREPARE_FAILED_TEXT);
    expect(notify.error).toHaveBeenCalledExactlyOnceWith(PREPARE_FAILED_TEXT);
  });
});

describe('answer steps', () => {
  it.each([
    { name: '2xx plain object', status: 200, body: { success: true, data: 1 } },
    { name: '2xx with an error text and no success key', status: 200, body: { error: 'texto' } },
    { name: '2xx plain text', status: 201, body: 'ok' },
  ])('returns $name', async ({ status, body }) => {
    server.use(answer(status, body));
    await expect(api.get('/auth/thing')).resolves.toEqual({ status, body });
    expect(notify.error).not.toHaveBeenCalled();
  });

  it.each([
    { name: '200 success false', status: 200, body: { success: false, message: 'Sem saldo' }, text: 'Sem saldo' },
    { name: '200 success false, no message', status: 200, body: { success: false }, text: 'Erro na operação' },
    { name: '200 error true', status: 200, body: { error: true, message: 'x' }, text: 'x' },
    { name: '500 with message', status: 500, body: { message: 'Falhou' }, text: 'Falhou' },
    { name: '502 plain text', status: 502, body: 'Bad gateway', text: 'Bad gateway' },
    { name: '500 object without message', status: 500, body: { error: 'e' }, text: 'Erro no servidor' },
  ])('fails on $name with one toast', async ({ status, body, text }) => {
    server.use(answer(status, body));
    const failure = await api.get('/auth/thing').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).message).toBe(text);
    expect((failure as ApiError).response).toBeUndefined();
    expect(notify.error).toHaveBeenCalledExactlyOnceWith(text);
  });

  it('passes an empty failure answer on without a toast', async () => {
    server.use(answer(500));
    const failure = (await api.get('/auth/thing').catch((e: unknown) => e)) as ApiError;
    expect(failure.response).toEqual({ status: 500, body: undefined });
    expect(notify.error).not.toHaveBeenCalled();
  });

  it('reports an unreachable service', async () => {
    server.use(http.get(apiUrl('/auth/thing'), () => HttpResponse.error()));
    await expect(api.get('/auth/thing')).rejects.toThrow(NO_ANSWER_TEXT);
    expect(notify.error).toHaveBeenCalledExactlyOnceWith(NO_ANSWER_TEXT);
  });
});

describe('session expiry', () => {
  beforeEach(() => {
    localStorage.setItem('token', 't');
    localStorage.setItem('user', '{"name":"ana"}');
  });

  it.each([
    { status: 401, body: { code: 'TOKEN_EXPIRED' }, text: 'Sua sessão expirou. Por favor, faça login novamente.' },
    {
      status: 401,
      body: { code: 'TOKEN_VERSION_MISMATCH' },
      text: 'Sua sessão foi encerrada em outro dispositivo. Por favor, faça login novamente.',
    },
    {
      status: 403,
      body: { code: 'SESSION_TERMINATED' },
      text: 'Sua sessão foi encerrada pelo administrador. Por favor, faça login novamente.',
    },
    { status: 403, body: { code: 'INVALID_TOKEN' }, text: 'Credenciais inválidas. Por favor, faça login novamente.' },
    { status: 401, body: { code: 'TOKEN_VERSION_MISMATCH', message: 'Outro login' }, text: 'Outro login' },
    { status: 401, body: { code: 'OTHER' }, text: 'Sessão expirada. Por favor, faça login novamente.' },
    { status: 401, body: 'Unauthorized', text: 'Sessão expirada. Por favor, faça login novamente.' },
    { status: 403, body: undefined, text: 'Sessão expirada. Por favor, faça login novamente.' },
  ])('$status $body shows "$text", clears the session and loads /login after 1000 ms', async ({ status, body, text }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    server.use(answer(status, body));
    const failure = (await api.get('/auth/thing').catch((e: unknown) => e)) as ApiError;
    expect(failure.response?.status).toBe(status);
    expect(notify.error).toHaveBeenCalledExactlyOnceWith(text);
    expect(localStorage.getItem('token')).toBeNull();
    expect(localStorage.getItem('user')).toBeNull();
    vi.advanceTimersByTime(999);
    expect(pageLoad.load).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(pageLoad.load).toHaveBeenCalledExactlyOnceWith('/login');
  });

  it('runs once per rejected call when several fail together', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    server.use(answer(401, { code: 'TOKEN_EXPIRED' }));
    await Promise.allSettled([api.get('/auth/thing'), api.get('/auth/thing')]);
    expect(notify.error).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1000);
    expect(pageLoad.load).toHaveBeenCalledTimes(2);
  });
});

it('keeps bodies, passwords and tokens out of the console', async () => {
  localStorage.setItem('token', 'secret-token');
  server.use(answer(200, { token: 'other-secret', success: true }));
  await api.post('/auth/thing', { password: 'hunter2' });
  server.use(answer(500, { message: 'm' }));
  await api.post('/auth/thing', { password: 'hunter2' }).catch(() => undefined);
  const lines = [...vi.mocked(console.info).mock.calls, ...vi.mocked(console.warn).mock.calls].flat().join('\n');
  expect(lines).toContain('POST /auth/thing');
  expect(lines).not.toMatch(/secret|hunter2/);
});
