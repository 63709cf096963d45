import { Settings } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { api, ApiError } from '@/api/client';
import { isEmptyBody, isObject, nonEmptyText } from '@/api/body';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { notify } from '@/notify/notify';
import { signOut } from '@/session/signOut';
import { sessionStore } from '@/session/storage';
import { GameSettingsDialog } from '@/settings/GameSettingsDialog';
import { PageFrame } from '@/shell/PageFrame';
import { UserMenu, type MenuUser } from '@/shell/UserMenu';

const inputLook = 'border-panel-light bg-panel/50 text-white';

/** The text of a failed change: the service's own words when the failure is its answer. */
function failureText(failure: unknown): string {
  if (failure instanceof ApiError && failure.response) {
    const body = failure.response.body;
    if (isEmptyBody(body)) return 'Erro ao alterar senha';
    if (isObject(body)) return nonEmptyText(body.error) ?? nonEmptyText(body.message) ?? 'Erro de comunicação com o servidor';
    return 'Erro de comunicação com o servidor';
  }
  return failure instanceof Error ? failure.message : String(failure);
}

export default function ChangePasswordPage() {
  const [user, setUser] = useState<MenuUser>({ name: '', email: '' });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let mounted = true;
    api
      .get('/auth/profile')
      .then(({ body }) => {
        if (mounted && isObject(body) && body.success === true && isObject(body.user)) {
          setUser(body.user as MenuUser);
          sessionStore.setUser(body.user);
        }
      })
      // The shared client has already said what went wrong; the page keeps its empty record.
      .catch(() => undefined);
    return () => {
      mounted = false;
    };
  }, []);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setError('');
    if (next !== confirmation) {
      setError('As senhas não coincidem');
      return;
    }
    setBusy(true);
    try {
      const { body } = await api.post('/auth/change-password', { oldPassword: current, newPassword: next });
      if (isObject(body) && body.success === true) {
        notify.success('Senha alterada com sucesso!');
        setCurrent('');
        setNext('');
        setConfirmation('');
      } else {
        const text = (isObject(body) ? nonEmptyText(body.error) : undefined) ?? 'Falha ao alterar senha';
        setError(text);
        notify.error(text);
      }
    } catch (failure) {
      const text = failureText(failure);
      setError(text);
      notify.error(text);
    } finally {
      setBusy(false);
    }
  }

  return (
    <PageFrame updateInProgress={false}>
      <Tabs defaultValue="game">
        <div className="flex items-center justify-between">
          <TabsList>
            <TabsTrigger value="game">Game</TabsTrigger>
            <TabsTrigger value="register">Cadastrar</TabsTrigger>
            <TabsTrigger value="panel" disabled>
              Painel
            </TabsTrigger>
          </TabsList>
          <div className="mr-4 flex items-center gap-4">
            <button
              type="button"
              className="flex cursor-pointer items-center gap-2 rounded-md bg-black p-2 text-sm text-white [&_svg]:size-4"
              onClick={() => setSettingsOpen(true)}
            >
              <Settings />
              Configurações
            </button>
            <UserMenu user={user} onSignOut={signOut} />
          </div>
        </div>
        <TabsContent value="game" className="mt-6">
          <div className="mx-auto w-full max-w-md space-y-6">
            <div>
              <h1 className="text-3xl font-bold tracking-tight text-white">Alterar Senha</h1>
              <p className="text-sm text-muted-foreground">Escolha uma nova senha forte para sua conta</p>
            </div>
            <form className="space-y-4" onSubmit={submit}>
              <Input type="password" required placeholder="Senha atual" autoComplete="current-password"
                value={current} onChange={(e) => setCurrent(e.target.value)} className={inputLook} />
              <Input type="password" required placeholder="Nova senha" autoComplete="new-password"
                value={next} onChange={(e) => setNext(e.target.value)} className={inputLook} />
              <Input type="password" required placeholder="Confirmar nova senha" autoComplete="new-password"
                value={confirmation} onChange={(e) => setConfirmation(e.target.value)} className={inputLook} />
              {error && (
                <p role="alert" className="text-center text-sm text-error">
                  {error}
                </p>
              )}
              <Button type="submit" disabled={busy} className="w-full bg-action-fill text-white hover:bg-action-fill-hover">
                {busy ? 'Alterando...' : 'Alterar Senha'}
              </Button>
            </form>
          </div>
        </TabsContent>
      </Tabs>
      <GameSettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </PageFrame>
  );
}
