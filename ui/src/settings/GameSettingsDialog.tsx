import { Button } from '@/components/ui/button';
import { Dialog, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { GameSettingsEditor } from './GameSettingsEditor';

/**
 * The game settings dialog shared by the home screen and the password page. The editor is mounted
 * only while the dialog is open, so each opening reads the file afresh.
 */
export function GameSettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="text-subtle">Configurações do Jogo</DialogTitle>
        </DialogHeader>
        <GameSettingsEditor />
        <DialogFooter>
          <DialogClose asChild>
            <Button variant="outline" className="text-white">
              Fechar
            </Button>
          </DialogClose>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
