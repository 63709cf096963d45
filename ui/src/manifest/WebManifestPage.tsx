// The operator's publishing tool: reached only by its address, outside the route guard and the page
// frame. No toasts and no host log here; the two result lines say everything.
import { useEffect, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { CenteredCard } from '@/components/CenteredCard';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { sessionStore } from '@/session/storage';
import { publishManifest } from './publishManifest';

export default function WebManifestPage() {
  const navigate = useNavigate();
  const hasToken = sessionStore.token() !== null;
  const [manifestUrl, setManifestUrl] = useState('');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!hasToken) navigate('/web-login');
  }, [hasToken, navigate]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      await publishManifest(manifestUrl, sessionStore.token());
      setSuccess('Manifest atualizado com sucesso!');
      setManifestUrl('');
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <CenteredCard title="Atualizar Manifest (Dev Mode)" subtitle="Insira a URL do novo manifest">
      <form className="space-y-4" onSubmit={submit}>
        <Input
          placeholder="URL do Manifest"
          value={manifestUrl}
          onChange={(e) => setManifestUrl(e.target.value)}
          className="border-panel-light bg-panel/50 text-white"
        />
        {error && (
          <p role="alert" className="text-center text-sm text-error">
            {error}
          </p>
        )}
        {success && (
          <p role="status" className="text-center text-sm text-success">
            {success}
          </p>
        )}
        <Button type="submit" disabled={busy} className="w-full bg-action-fill text-white hover:bg-action-fill-hover">
          {busy ? 'Atualizando...' : 'Atualizar Manifest'}
        </Button>
      </form>
    </CenteredCard>
  );
}
