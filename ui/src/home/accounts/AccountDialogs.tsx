import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import type { AccountFields } from './accountList';

export function RemoveAccountDialog({ open, onCancel, onConfirm }: { open: boolean; onCancel: () => void; onConfirm: () => void }) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onCancel()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="text-xl font-semibold text-white">Remover Conta</DialogTitle>
        </DialogHeader>
        {/* On a dark backing of its own: over the dialog's artwork the grey text could not be read. */}
        <p className="rounded-md bg-black/70 p-3 text-[#a1a1aa]">Tem certeza que deseja remover esta conta? Esta ação não pode ser desfeita.</p>
        <DialogFooter>
          <Button className="bg-[#27272a] text-white hover:bg-[#27272a]/80" onClick={onCancel}>
            Cancelar
          </Button>
          <Button className="bg-[#b91c1c] text-white hover:bg-[#dc2626]" onClick={onConfirm}>
            Remover
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

const fieldInput = 'border-[#3f3f46] bg-[#27272a] text-white';
const fieldLabel = 'text-sm font-medium text-[#a1a1aa]';

export function EditAccountDialog({
  initial,
  onCancel,
  onSave,
}: {
  initial: AccountFields | null;
  onCancel: () => void;
  onSave: (fields: AccountFields) => void;
}) {
  return (
    <Dialog open={initial !== null} onOpenChange={(next) => !next && onCancel()}>
      <DialogContent>
        {initial && <EditFields key={initial.login} initial={initial} onCancel={onCancel} onSave={onSave} />}
      </DialogContent>
    </Dialog>
  );
}

function EditFields({ initial, onCancel, onSave }: { initial: AccountFields; onCancel: () => void; onSave: (f: AccountFields) => void }) {
  const [fields, setFields] = useState(initial);
  const set = (key: keyof AccountFields) => (event: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [key]: event.target.value }));
  return (
    <>
      <DialogHeader>
        <DialogTitle className="text-white">Editar Conta</DialogTitle>
      </DialogHeader>
      <div className="flex flex-col gap-4">
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Login</span>
          <Input className={fieldInput} placeholder="Login" value={fields.login} onChange={set('login')} />
        </label>
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Senha</span>
          <Input className={fieldInput} type="password" placeholder="Senha" value={fields.password} onChange={set('password')} />
        </label>
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Nome</span>
          <Input className={fieldInput} placeholder="Nome" value={fields.name} onChange={set('name')} />
        </label>
        <label className="flex flex-col gap-1">
          <span className={fieldLabel}>Classe</span>
          <Input className={`${fieldInput} opacity-50`} placeholder="Classe" value={fields.artist} disabled readOnly />
        </label>
      </div>
      <DialogFooter>
        <Button className="bg-[#27272a] text-white hover:bg-[#27272a]/80" onClick={onCancel}>
          Cancelar
        </Button>
        <Button className="bg-[#15803d] text-white hover:bg-[#16a34a]" onClick={() => onSave(fields)}>
          Salvar
        </Button>
      </DialogFooter>
    </>
  );
}
