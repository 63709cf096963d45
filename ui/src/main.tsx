import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router-dom';
import App from '@/App';
import { openHomeEarly } from '@/home/homeOpening';
import '@/index.css';

// Before the first render: a document that opens on the home screen starts its opening now.
openHomeEarly();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BrowserRouter>
      <App />
    </BrowserRouter>
  </StrictMode>,
);
