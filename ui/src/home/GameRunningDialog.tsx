import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/components/ui/dialog';

/** Open while the game runs and an update is due; only "OK" closes it. */
export function GameRunningDialog({ open, onOk }: { open: boolean; onOk: () => void }) {
  return (
    <Dialog open={open}>
      <DialogContent onEscapeKeyDown={(e) => e.preventDefault()} onPointerDownOutside={(e) => e.preventDefault()} onInteractOutside={(e) => e.preventDefault()}>
        <DialogHeader>
          <DialogTitle>Jogo em Execução</DialogTitle>
        </DialogHeader>
        <p>Por favor, feche o jogo antes de iniciar a atualização.</p>
        <div className="mt-4 flex justify-end">
          <Button className="text-[#18181b]" onClick={onOk}>
            OK
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
