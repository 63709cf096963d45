import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import App from '@/App';

test('renders', () => {
  render(<MemoryRouter><App /></MemoryRouter>);
  expect(screen.getByText('Carregando...')).toBeInTheDocument();
});
