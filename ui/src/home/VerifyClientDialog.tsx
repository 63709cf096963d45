// "Verificar Cliente": a full verification, or one file picked from the manifest's list.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { ProgressBar } from '@/components/ui/progress-bar';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import type { RunState } from '@/update/runState';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  paths: string[];
  state: RunState;
  onFullVerification: () => void;
  onVerifyFile: (path: string) => void;
  /** Stops the verification under way after the file in hand. */
  onStop: () => void;
}

const optionId = (index: number) => `verify-file-${index}`;

/** Where the arrow, Home and End keys move the selection of a list of `count` rows; null for other keys. */
function listMove(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(current + 1, count - 1);
    case 'ArrowUp':
      return Math.max(current - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/**
 * The dialog can be left while a verification runs ("Fechar", the close button, Escape): it goes on,
 * shown by the home screen's status area, and the dialog shows it again when opened. "Parar" stops it.
 */
export function VerifyClientDialog({ open, onOpenChange, paths, state, onFullVerification, onVerifyFile, onStop }: Props) {
  const [selected, setSelected] = useState<string | null>(null);
  const running = state.running;
  const at = selected === null ? -1 : paths.indexOf(selected);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle className="text-[#a1a1aa]">Verificação do Cliente</DialogTitle>
        </DialogHeader>
        <Tabs defaultValue="full" className="bg-black p-4 text-white">
          <TabsList>
            <TabsTrigger value="full">Verificação Completa</TabsTrigger>
            <TabsTrigger value="file">Arquivo Específico</TabsTrigger>
          </TabsList>
          <TabsContent value="full" className="flex flex-col gap-4">
            <p>Realiza uma verificação completa de todos os arquivos do cliente.</p>
            <Button className="w-full" disabled={running} onClick={onFullVerification}>
              {running ? 'Verificando...' : 'Iniciar Verificação Completa'}
            </Button>
          </TabsContent>
          <TabsContent value="file" className="flex flex-col gap-4">
            <p>Selecione um arquivo específico para verificar:</p>
            <div
              className="h-[200px] overflow-y-auto rounded-md border p-4 focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring"
              role="listbox"
              aria-label="Arquivos"
              tabIndex={0}
              aria-activedescendant={at < 0 ? undefined : optionId(at)}
              onKeyDown={(event) => {
                const next = listMove(event.key, at, paths.length);
                if (next === null) return;
                event.preventDefault();
                setSelected(paths[next] ?? null);
                document.getElementById(optionId(next))?.scrollIntoView({ block: 'nearest' });
              }}
            >
              {paths.map((path, i) => (
                <div
                  key={path}
                  id={optionId(i)}
                  role="option"
                  aria-selected={selected === path}
                  onClick={() => setSelected(path)}
                  className={`cursor-pointer rounded p-2 ${selected === path ? 'bg-[#3f3f46]' : 'hover:bg-[#27272a]'}`}
                >
                  {path}
                </div>
              ))}
            </div>
            <Button className="w-full" disabled={running || selected === null} onClick={() => selected && onVerifyFile(selected)}>
              {running ? 'Verificando...' : 'Verificar Arquivo Selecionado'}
            </Button>
          </TabsContent>
        </Tabs>
        {!running && state.verificationOutcome && (
          <p role="status" className={`text-sm ${state.verificationOutcome.ok ? 'text-[#4ade80]' : 'text-[#f87171]'}`}>
            {state.verificationOutcome.text}
          </p>
        )}
        {running && (
          <div className="flex flex-col gap-1">
            {state.checkProgress && (
              <p className="text-sm">
                Verificados {state.checkProgress.files} de {state.checkProgress.totalFiles} arquivos
              </p>
            )}
            <p className="text-sm">Verificando: {state.currentFile}</p>
            <ProgressBar label="Arquivo em verificação" color="#34d399" percent={state.filePercent} />
          </div>
        )}
        <DialogFooter>
          {running && (
            <Button variant="destructive" onClick={onStop}>
              Parar verificação
            </Button>
          )}
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Fechar
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
