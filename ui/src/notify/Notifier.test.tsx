import { act, render, screen } from '@testing-library/react';
import { Notifier } from './Notifier';
import { notify } from './notify';

it('shows two toasts with the same text, one below the other', async () => {
  render(<Notifier />);
  act(() => {
    notify.error('Falhou');
    notify.error('Falhou');
  });
  const toasts = await screen.findAllByText('Falhou');
  expect(toasts).toHaveLength(2);
  expect(toasts[0]!.compareDocumentPosition(toasts[1]!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
});
