import { LogOut, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '@/api/client';
import { isObject } from '@/api/body';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { ScrollArea } from '@/components/ui/scroll-area';
import { notify } from '@/notify/notify';
import { PageFrame } from '@/shell/PageFrame';
import { DeviceIcon } from './deviceIcon';
import { lastActiveText, signInTimeText } from './sessionTimes';

export const REFRESH_INTERVAL_MS = 30_000;

export interface SessionRecord {
  id: number | string;
  deviceName: string;
  location: string;
  lastActive: string;
  createdAt: string;
  isCurrent: boolean;
}

interface SessionsAnswer {
  success?: boolean;
  data?: { sessions?: SessionRecord[]; totalActiveSessions?: number };
}

function failureText(failure: unknown, fallback: string): string {
  return (failure instanceof Error && failure.message) || fallback;
}

export default function SessionsPage() {
  const [sessions, setSessions] = useState<SessionRecord[]>([]);
  const [count, setCount] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const { body } = await api.get('/auth/sessions');
      if (!mounted.current) return;
      if (isObject(body) && body.success === true) {
        const data = (body as SessionsAnswer).data;
        setSessions(Array.isArray(data?.sessions) ? data.sessions : []);
        setCount(typeof data?.totalActiveSessions === 'number' ? data.totalActiveSessions : 0);
      } else {
        setError('Falha ao carregar sessões');
      }
    } catch (failure) {
      if (!mounted.current) return;
      const text = failureText(failure, 'Erro ao carregar sessões');
      setError(text);
      notify.error(text);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    const timer = setInterval(() => void load(), REFRESH_INTERVAL_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [load]);

  async function endSession(id: SessionRecord['id']) {
    try {
      const { body } = await api.delete(`/auth/sessions/${encodeURIComponent(String(id))}`);
      if (isObject(body) && body.success === true) {
        notify.success('Sessão encerrada com sucesso');
        void load();
      } else {
        notify.error('Falha ao encerrar sessão');
      }
    } catch (failure) {
      notify.error(failureText(failure, 'Erro ao encerrar sessão'));
    }
  }

  async function endOtherSessions() {
    try {
      const { body } = await api.delete('/auth/sessions');
      if (isObject(body) && body.success === true) {
        notify.success('Todas as outras sessões foram encerradas');
        void load();
      } else {
        notify.error('Falha ao encerrar outras sessões');
      }
    } catch (failure) {
      notify.error(failureText(failure, 'Erro ao encerrar outras sessões'));
    }
  }

  const othersListed = sessions.some((s) => !s.isCurrent);

  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <h1 className="mb-4 text-2xl font-bold text-white">Gerenciador de Sessões</h1>
      <p className="mb-6 text-muted-foreground">
        Você está conectado em {count} {count === 1 ? 'dispositivo' : 'dispositivos'}.
      </p>
      {error && (
        <div role="alert" className="mb-4 rounded-md bg-[#7f1d1d]/20 p-4 text-error">
          {error}
        </div>
      )}
      {loading ? (
        <div className="flex h-40 items-center justify-center text-muted-foreground">Carregando sessões...</div>
      ) : (
        <>
          <Button variant="destructive" disabled={!othersListed} onClick={() => void endOtherSessions()}>
            <LogOut />
            Encerrar sessões em outros dispositivos
          </Button>
          <ScrollArea className="mt-4 h-[400px]">
            <ul className="space-y-4 pr-3">
              {sessions.map((session) => (
                <SessionCard key={String(session.id)} session={session} onEnd={() => void endSession(session.id)} />
              ))}
            </ul>
          </ScrollArea>
        </>
      )}
    </PageFrame>
  );
}

function SessionCard({ session, onEnd }: { session: SessionRecord; onEnd: () => void }) {
  return (
    <li
      aria-label={session.deviceName}
      className={cn(
        'rounded-lg border-l-4 bg-panel/80 p-4',
        session.isCurrent ? 'border-l-action' : 'border-l-[#52525b]',
      )}
    >
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-2">
          <DeviceIcon deviceName={session.deviceName} />
          <span className="font-medium text-white">{session.deviceName}</span>
          {session.isCurrent && (
            <span className="ml-2 rounded-full bg-action-fill px-2 py-1 text-xs text-white">Sessão Atual</span>
          )}
        </div>
        {!session.isCurrent && (
          <Button variant="ghost" size="sm" className="text-error hover:bg-error/10 hover:text-red-400" onClick={onEnd}>
            <Trash2 />
            Encerrar
          </Button>
        )}
      </div>
      <dl className="mt-4 space-y-2 text-sm">
        <Row label="Localização:" value={session.location} />
        <Row label="Última atividade:" value={lastActiveText(session.lastActive)} />
        <Row label="Login em:" value={signInTimeText(session.createdAt)} />
      </dl>
    </li>
  );
}

function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex">
      <dt className="w-32 shrink-0 text-muted-foreground">{label}</dt>
      <dd className="text-white">{value}</dd>
    </div>
  );
}
