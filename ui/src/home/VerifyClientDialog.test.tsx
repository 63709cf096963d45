import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { initialRunState } from '@/update/runState';
import { VerifyClientDialog } from './VerifyClientDialog';

describe('client verification dialog', { timeout: 20000 }, () => {
  it('the file list is used from the keyboard: arrows, Home and End pick the file that is verified', async () => {
    const verify = vi.fn();
    // jsdom lays nothing out and has no scrolling into view.
    Element.prototype.scrollIntoView = vi.fn();
    render(
      <VerifyClientDialog
        open
        onOpenChange={() => undefined}
        paths={['a.pck', 'b/c.pck', 'd.dat']}
        state={initialRunState()}
        onFullVerification={() => undefined}
        onVerifyFile={verify}
        onStop={() => undefined}
      />,
    );
    await userEvent.click(screen.getByRole('tab', { name: 'Arquivo Específico' }));
    screen.getByRole('listbox', { name: 'Arquivos' }).focus();
    await userEvent.keyboard('{ArrowDown}{ArrowDown}');
    expect(screen.getByRole('option', { name: 'b/c.pck' })).toHaveAttribute('aria-selected', 'true');
    await userEvent.keyboard('{End}{ArrowDown}');
    expect(screen.getByRole('option', { name: 'd.dat' })).toHaveAttribute('aria-selected', 'true');
    await userEvent.keyboard('{Home}');
    await userEvent.click(screen.getByRole('button', { name: 'Verificar Arquivo Selecionado' }));
    expect(verify).toHaveBeenCalledWith('a.pck');
  });
});
