import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useSearchParams } from 'react-router-dom';
import { CenteredCard } from '@/components/CenteredCard';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { config } from '@/config';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { signIn } from './signIn';

export interface SignInScreenProps {
  subtitle: string;
  sendPanelHost: boolean;
  showForgotLink: boolean;
  /** Where the UI is loaded anew after a successful sign-in. */
  successPath: string;
}

/** The sign-in form shared by "/login" and the publishing tool's "/web-login". */
export function SignInScreen({ subtitle, sendPanelHost, showForgotLink, successPath }: SignInScreenProps) {
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  // Two quick submissions can both run before `busy` re-renders; the ref keeps it to one request.
  const inFlight = useRef(false);
  const [params] = useSearchParams();
  const queryMessage = params.get('message');

  useEffect(() => {
    if (queryMessage) setError(queryMessage);
  }, [queryMessage]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (inFlight.current) return;
    inFlight.current = true;
    setError('');
    setBusy(true);
    try {
      await signIn(name, password, { sendPanelHost });
      notify.success('Login realizado com sucesso!');
      pageLoad.load(successPath);
    } catch (failure) {
      const text = failure instanceof Error ? failure.message : String(failure);
      setError(text);
      notify.error(text);
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  }

  return (
    <CenteredCard title={config.signInTitle} subtitle={subtitle}>
      <form className="space-y-4" onSubmit={submit}>
        <Input
          placeholder="Nome de usuário"
          autoComplete="username"
          value={name}
          onChange={(e) => setName(e.target.value)}
          className="border-panel-light bg-panel/50 text-white"
        />
        <Input
          type="password"
          placeholder="Senha"
          autoComplete="current-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          className="border-panel-light bg-panel/50 text-white"
        />
        {error && (
          <p role="alert" className="text-center text-sm text-error">
            {error}
          </p>
        )}
        <Button type="submit" disabled={busy} className="w-full bg-action-fill text-white hover:bg-action-fill-hover">
          {busy ? 'Entrando...' : 'Entrar'}
        </Button>
      </form>
      {showForgotLink && (
        <div className="text-center">
          {/* Has no destination: activating it changes nothing. */}
          <button type="button" className="cursor-pointer text-sm text-subtle hover:text-white">
            Esqueceu sua senha?
          </button>
        </div>
      )}
    </CenteredCard>
  );
}
