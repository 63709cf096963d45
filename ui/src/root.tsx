// The UI itself: React, the router and every screen. The document's script (main.tsx) loads it after
// the home screen's opening has been sent; index.html preloads it, so it is read while that script runs.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router-dom';
import App from '@/App';

export function renderRoot(): void {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
}
