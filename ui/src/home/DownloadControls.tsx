// The game downloads' own controls in the home screen's header: pause and resume of the update's
// downloads, and their total speed limit in MB/s. The host keeps both across restarts.
import { Gauge, Pause, Play } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { Input } from '@/components/ui/input';
import { notify } from '@/notify/notify';
import type { RunState } from '@/update/runState';
import type { Updater } from '@/update/updater';

// The megabyte of every byte figure on the screen ("2 MB/s" of speed is 2 x 1024 x 1024 bytes a
// second): the limit typed and the speed shown read alike.
const MB = 1024 * 1024;

/** "sem limite" or "2,5 MB/s". */
export function limitText(bytesPerSecond: number): string {
  if (bytesPerSecond <= 0) return 'sem limite';
  return `${(bytesPerSecond / MB).toLocaleString('pt-BR', { maximumFractionDigits: 2 })} MB/s`;
}

/** Bytes per second from what the player typed in MB/s ("2,5" or "2.5"); null when it is no such number. */
export function parseLimit(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (!/^\d+(\.\d+)?$/.test(trimmed)) return null;
  return Math.round(Number(trimmed) * MB);
}

const button = 'flex items-center gap-2 rounded-md bg-black p-2 text-sm text-white';

export function DownloadControls({ updater, state }: { updater: Updater; state: Pick<RunState, 'running' | 'downloadsPaused' | 'downloadLimit'> }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => void updater.loadDownloadControls(), [updater]);

  const paused = state.downloadsPaused;
  const togglePause = () => updater.setDownloadsPaused(!paused).catch((error: unknown) => notify.error(String(error)));

  const openLimit = () => {
    setText(state.downloadLimit > 0 ? String(state.downloadLimit / MB).replace('.', ',') : '0');
    setProblem(null);
    setEditing(true);
  };

  const saveLimit = async (event: FormEvent) => {
    event.preventDefault();
    const bytesPerSecond = parseLimit(text);
    if (bytesPerSecond === null) {
      setProblem('Informe um número de MB/s (0 = sem limite).');
      return;
    }
    try {
      await updater.setDownloadLimit(bytesPerSecond);
      setEditing(false);
    } catch (error) {
      setProblem(String(error));
    }
  };

  return (
    <div className="relative flex items-center gap-2">
      {(state.running || paused) && (
        <button type="button" className={button} onClick={() => void togglePause()} aria-pressed={paused}>
          {paused ? <Play className="h-4 w-4" aria-hidden /> : <Pause className="h-4 w-4" aria-hidden />}
          {paused ? 'Continuar download' : 'Pausar download'}
        </button>
      )}
      <button type="button" className={button} onClick={() => (editing ? setEditing(false) : openLimit())} aria-expanded={editing}>
        <Gauge className="h-4 w-4" aria-hidden /> Limite: {limitText(state.downloadLimit)}
      </button>
      {editing && (
        <form
          onSubmit={(e) => void saveLimit(e)}
          className="absolute top-full right-0 z-50 mt-2 flex w-64 flex-col gap-2 rounded-md border border-[#27272a] bg-black p-3 text-xs text-[#a1a1aa]"
        >
          <label className="flex flex-col gap-1">
            Limite de download em MB/s (0 = sem limite)
            <Input value={text} inputMode="decimal" onChange={(e) => setText(e.target.value)} className="text-white" autoFocus />
          </label>
          {problem !== null && <p className="text-[#f87171]">{problem}</p>}
          <button type="submit" className="rounded-md bg-white p-1 text-sm text-black">
            Salvar
          </button>
        </form>
      )}
    </div>
  );
}
