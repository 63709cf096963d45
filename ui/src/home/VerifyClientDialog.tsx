// "Verificar Cliente": a full verification, or one file picked from the manifest's list.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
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
}

export function VerifyClientDialog({ open, onOpenChange, paths, state, onFullVerification, onVerifyFile }: Props) {
  const [selected, setSelected] = useState<string | null>(null);
  const running = state.running;
  return (
    <Dialog open={open} onOpenChange={(next) => (next || !running) && onOpenChange(next)}>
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
            <div className="h-[200px] overflow-y-auto rounded-md border p-4" role="listbox" aria-label="Arquivos">
              {paths.map((path) => (
                <div
                  key={path}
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
            <div className="h-2 w-full overflow-hidden rounded-full bg-[#27272a]">
              <div className="h-full rounded-full bg-[#34d399]" style={{ width: `${Math.min(state.filePercent, 100)}%` }} />
            </div>
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={running} onClick={() => onOpenChange(false)}>
            Fechar
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
