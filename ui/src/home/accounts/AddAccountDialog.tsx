import { memo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { hostPorts } from '@/update/host';
import { CHARACTER_CLASSES, type AccountRecord } from './classes';

/** The add-account dialog's fields. */
export interface NewAccountFields {
  login: string;
  password: string;
  nick: string;
  artist: string;
}

export const EMPTY_NEW_ACCOUNT: NewAccountFields = { login: '', password: '', nick: '', artist: '' };

export function buildAccount(fields: NewAccountFields): AccountRecord {
  const record: AccountRecord = { login: fields.login, password: fields.password, name: fields.nick, artist: fields.artist };
  const cover = CHARACTER_CLASSES.find((c) => c.label === fields.artist)?.cover;
  if (cover) record.cover = cover;
  return record;
}

/**
 * "Add conta". The fields live here, for as long as the home screen shows the dialog's button, so that
 * typing renders the dialog alone; the chosen class stays for the next addition. Leaving the dialog
 * without confirming ("Cancelar", Escape, the close button) empties the text fields: the next opening
 * starts afresh rather than with a half-typed login.
 */
export const AddAccountDialog = memo(function AddAccountDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const [fields, onFieldsChange] = useState<NewAccountFields>(EMPTY_NEW_ACCOUNT);
  const set = (key: keyof NewAccountFields) => (event: { target: { value: string } }) =>
    onFieldsChange({ ...fields, [key]: event.target.value });
  const leave = (next: boolean) => {
    if (!next) onFieldsChange((f) => ({ ...f, login: '', password: '', nick: '' }));
    onOpenChange(next);
  };

  const confirm = async () => {
    onOpenChange(false);
    try {
      await hostPorts().invoke('save_to_file', { newAccount: JSON.stringify(buildAccount(fields)) });
    } catch {
      return;
    }
    window.alert('Conta adicionada com sucesso!');
    onFieldsChange((f) => ({ ...f, login: '', password: '', nick: '' }));
  };

  return (
    <Dialog open={open} onOpenChange={leave}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="text-white">Adicionar Conta para Auto Login</DialogTitle>
        </DialogHeader>
        <div className="flex flex-col gap-4">
          <Input className="text-white" placeholder="Login" value={fields.login} onChange={set('login')} />
          <Input className="text-white" type="password" placeholder="Password" value={fields.password} onChange={set('password')} />
          <Input className="text-white" placeholder="Nick" value={fields.nick} onChange={set('nick')} />
          <p className="text-sm font-medium text-white">Selecione uma classe:</p>
          <div className="grid grid-cols-2 gap-2">
            {CHARACTER_CLASSES.map((c) => (
              <label key={c.label} className="flex cursor-pointer items-center gap-2 text-sm text-white">
                <input
                  type="checkbox"
                  className="h-4 w-4"
                  checked={fields.artist === c.label}
                  onChange={() => onFieldsChange({ ...fields, artist: c.label })}
                />
                {c.label}
              </label>
            ))}
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => leave(false)}>
            Cancelar
          </Button>
          <Button onClick={() => void confirm()}>Confirmar</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
});
