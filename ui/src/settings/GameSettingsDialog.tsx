import { Button } from '@/components/ui/button';
import { Dialog, DialogClose, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { GameSettingsEditor } from './GameSettingsEditor';

/** Whether the "Configurações" buttons have an editor to open. */
export const gameSettingsAvailable = GameSettingsEditor !== null;

/** The game settings dialog shared by the home screen and the password page. */
export function GameSettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const Editor = GameSettingsEditor;
  if (!Editor) return null;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Configurações do Jogo</DialogTitle>
        </DialogHeader>
        <Editor />
        <DialogFooter>
          <DialogClose asChild>
            <Button>Fechar</Button>
          </DialogClose>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
