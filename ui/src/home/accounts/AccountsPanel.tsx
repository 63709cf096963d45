// The game accounts kept on this machine as faces in two rows; a click starts the game signed in.
import { useState } from 'react';
import { notify } from '@/notify/notify';
import { hostPorts } from '@/update/host';
import { AccountFace } from './AccountFace';
import { EditAccountDialog, RemoveAccountDialog } from './AccountDialogs';
import { editAccounts, removeAccounts, splitRows, type AccountFields } from './accountList';
import type { AccountRecord } from './classes';
import { useAccountList } from './useAccountList';

function startGame(account: AccountRecord) {
  hostPorts()
    .invoke('execute_game', { user: account.login, pwd: account.password })
    .catch((error: unknown) => notify.error(String(error)));
}

export function AccountsPanel() {
  const { accounts, loading, error, replace } = useAccountList();
  const [editing, setEditing] = useState<AccountFields | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);

  const [firstRow, secondRow] = splitRows(accounts);
  const row = (list: AccountRecord[], offset: number) => (
    <div className="flex gap-4 pr-8" data-testid="account-row">
      {list.map((account, i) => (
        <AccountFace
          key={offset + i}
          account={account}
          onStart={() => startGame(account)}
          onEdit={() =>
            setEditing({ login: account.login, password: account.password, name: account.name, artist: account.artist })
          }
          onRemove={() => setRemoving(account.login)}
        />
      ))}
    </div>
  );

  let body;
  if (loading) body = <p className="text-sm text-muted-foreground">Carregando contas...</p>;
  else if (error) body = <p className="text-sm text-[#ef4444]">{error}</p>;
  else if (accounts.length === 0) body = <p className="text-sm text-muted-foreground">Nenhuma conta cadastrada</p>;
  else
    body = (
      <div className="h-[185px] overflow-x-auto overflow-y-hidden" data-testid="account-faces">
        <div className="flex w-max flex-col gap-3">
          {row(firstRow, 0)}
          {row(secondRow, firstRow.length)}
        </div>
      </div>
    );

  return (
    <section>
      <h2 className="text-2xl font-semibold tracking-tight text-white">Contas Cadastradas - Auto Login</h2>
      <p className="mt-1 text-sm text-muted-foreground">Você pode clicar na conta que deseja logar</p>
      <div className="h-4" />
      {/* The faces' height even while a text stands in for them, so the screen below does not move. */}
      <div className="min-h-[185px]">{body}</div>
      <EditAccountDialog
        initial={editing}
        onCancel={() => setEditing(null)}
        onSave={(fields) => {
          const key = editing!.login;
          setEditing(null);
          void replace(editAccounts(accounts, key, fields));
        }}
      />
      <RemoveAccountDialog
        open={removing !== null}
        onCancel={() => setRemoving(null)}
        onConfirm={() => {
          const login = removing!;
          setRemoving(null);
          void replace(removeAccounts(accounts, login));
        }}
      />
    </section>
  );
}
