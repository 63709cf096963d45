import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { config } from '@/config';
import WebManifestPage from './WebManifestPage';

const server = setupServer();
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => server.resetHandlers());
afterAll(() => server.close());
beforeEach(() => localStorage.clear());

function Where() {
  return <span data-testid="path">{useLocation().pathname}</span>;
}

function renderTool() {
  return render(
    <MemoryRouter initialEntries={['/web-manifest']}>
      <Routes>
        <Route path="/web-manifest" element={<WebManifestPage />} />
        <Route path="/web-login" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

async function submit(url: string) {
  const field = screen.getByPlaceholderText('URL do Manifest');
  await userEvent.clear(field);
  if (url) await userEvent.type(field, url);
  await userEvent.click(screen.getByRole('button', { name: 'Atualizar Manifest' }));
}

describe('manifest publishing tool', () => {
  it('sends a visitor without a token to the sign-in page', async () => {
    renderTool();
    expect(await screen.findByTestId('path')).toHaveTextContent('/web-login');
  });

  it.each([
    ['200 with success false still succeeds', () => HttpResponse.json({ success: false }), null, 'Manifest atualizado com sucesso!'],
    ['400 shows the message', () => HttpResponse.json({ message: 'x' }, { status: 400 }), 'x', null],
    ['500 with {} shows the fixed text', () => HttpResponse.json({}, { status: 500 }), 'Falha ao atualizar o manifest', null],
    ['500 with an empty message shows the fixed text', () => HttpResponse.json({ message: '' }, { status: 500 }), 'Falha ao atualizar o manifest', null],
    ['a 2xx answer that is not JSON fails', () => new HttpResponse('ok', { status: 200 }), /JSON/, null],
  ])('%s', async (_name, answer, error, success) => {
    localStorage.setItem('token', 'tok');
    let seen: { auth: string | null; body: unknown } | null = null;
    server.use(
      http.post(`${config.apiBase}/manifest/update`, async ({ request }) => {
        seen = { auth: request.headers.get('authorization'), body: await request.clone().json() };
        return answer();
      }),
    );
    renderTool();
    await submit(' http://m/ ');
    await waitFor(() => expect(screen.getByRole('button', { name: /Atualizar Manifest/ })).toBeEnabled());
    expect(seen).toEqual({ auth: 'Bearer tok', body: { manifestUrl: ' http://m/ ' } });
    const field = screen.getByPlaceholderText('URL do Manifest');
    if (success) {
      expect(screen.getByRole('status')).toHaveTextContent(success);
      expect(field).toHaveValue('');
      expect(screen.queryByRole('alert')).toBeNull();
    } else {
      expect(screen.getByRole('alert')).toHaveTextContent(error as string | RegExp);
      expect(field).toHaveValue(' http://m/ ');
      expect(screen.queryByRole('status')).toBeNull();
    }
  });

  it('clears the last success line before the next submission is answered', async () => {
    localStorage.setItem('token', 'tok');
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    server.use(
      http.post(`${config.apiBase}/manifest/update`, async ({ request }) => {
        const { manifestUrl } = (await request.clone().json()) as { manifestUrl: string };
        if (manifestUrl === 'b') await gate;
        return HttpResponse.json({ success: true });
      }),
    );
    renderTool();
    await submit('a');
    expect(await screen.findByRole('status')).toBeInTheDocument();
    await submit('b');
    expect(await screen.findByRole('button', { name: 'Atualizando...' })).toBeDisabled();
    expect(screen.queryByRole('status')).toBeNull();
    release();
    expect(await screen.findByRole('status')).toHaveTextContent('Manifest atualizado com sucesso!');
  });
});
