// The launcher's main view: accounts, the update status with its bars, verification and play.
import { CirclePlus, Settings } from 'lucide-react';
import { useEffect, useMemo, useState, type ComponentProps } from 'react';
import { Button } from '@/components/ui/button';
import { PageFrame } from '@/shell/PageFrame';
import { UserMenu } from '@/shell/UserMenu';
import { signOut } from '@/session/signOut';
import { getUpdater, hostPorts } from '@/update/host';
import type { Updater } from '@/update/updater';
import { ManifestService } from '@/update/manifestService';
import { config } from '@/config';
import { notify } from '@/notify/notify';
import { GameSettingsDialog } from '@/settings/GameSettingsDialog';
import { AccountsPanel } from './accounts/AccountsPanel';
import { AddAccountDialog } from './accounts/AddAccountDialog';
import { DownloadControls } from './DownloadControls';
import { GameRunningDialog } from './GameRunningDialog';
import { StatusArea } from './StatusArea';
import { useHomeOpening } from './useHomeOpening';
import { useRunFields, useRunState } from './useRunState';
import { VerifyClientDialog } from './VerifyClientDialog';

export const PLAY_LOCK_MS = 5000;

// What the screen itself shows of the run; the status column and the controls follow the figures.
const SCREEN_FIELDS = ['running', 'gameRunning', 'blocked', 'localVersion', 'serverVersion', 'serverVersionError'] as const;
const CONTROL_FIELDS = ['running', 'downloadsPaused', 'downloadLimit'] as const;

function LiveStatusArea({ updater }: { updater: Updater }) {
  return <StatusArea state={useRunState(updater)} onRetry={() => void updater.startUpdateRun(true)} />;
}

function LiveDownloadControls({ updater }: { updater: Updater }) {
  return <DownloadControls updater={updater} state={useRunFields(updater, CONTROL_FIELDS)} />;
}

// Mounted only while open: a closed dialog follows no figure.
function LiveVerifyDialog({ updater, ...props }: { updater: Updater } & Omit<ComponentProps<typeof VerifyClientDialog>, 'state'>) {
  return <VerifyClientDialog state={useRunState(updater)} {...props} />;
}

export default function HomeScreen() {
  const updater = useMemo(() => getUpdater(), []);
  const state = useRunFields(updater, SCREEN_FIELDS);
  const { user, watchTick } = useHomeOpening(updater);
  const [launching, setLaunching] = useState(false);
  const [okPressedAt, setOkPressedAt] = useState<number | null>(null);
  const [verifyOpen, setVerifyOpen] = useState(false);
  const [paths, setPaths] = useState<string[]>([]);
  const [addOpen, setAddOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const listService = useMemo(() => new ManifestService(hostPorts(), config.apiBase), []);

  // "OK" closes the game-running dialog until the next watch cycle that finds the update blocked.
  useEffect(() => setOkPressedAt(null), [watchTick]);

  // Outdated only against a server version actually read: an unreachable server does not lock the game.
  const outdated = state.serverVersion !== '' && state.serverVersionError === null && state.localVersion !== state.serverVersion;

  const play = async () => {
    if (outdated || launching) return;
    setLaunching(true);
    try {
      await hostPorts().invoke('play_game', {});
      setTimeout(() => setLaunching(false), PLAY_LOCK_MS);
    } catch (error) {
      setLaunching(false);
      notify.error(String(error));
    }
  };

  const openVerify = () => {
    setVerifyOpen(true);
    listService
      .getManifest()
      .then((manifest) => {
        setPaths(manifest.files.map((f) => f.path));
        // The list keeps the paths alone; the entries stay with the host.
        listService.releaseManifest();
      })
      .catch(() => null);
  };

  const headerButton = 'flex items-center gap-2 rounded-md bg-black p-2 text-sm text-white';
  const inert = outdated ? ' cursor-not-allowed opacity-50' : '';

  return (
    <PageFrame
      updateInProgress={outdated}
      header={
        <div className="flex items-center justify-end gap-4 pr-4">
          <LiveDownloadControls updater={updater} />
          <button
            type="button"
            aria-disabled={outdated || undefined}
            className={headerButton + inert}
            onClick={() => !outdated && setAddOpen(true)}
          >
            <CirclePlus className="h-4 w-4" /> Add conta
          </button>
          <button
            type="button"
            aria-disabled={outdated || undefined}
            className={headerButton + inert}
            onClick={() => !outdated && setSettingsOpen(true)}
          >
            <Settings className="h-4 w-4" /> Configurações
          </button>
          <Button
            variant="outline"
            className="bg-black text-white hover:bg-[#27272a]"
            disabled={state.gameRunning || state.running}
            onClick={openVerify}
          >
            Verificar Cliente
          </Button>
          <UserMenu user={user} onSignOut={signOut} />
        </div>
      }
    >
      <div className="mt-6">
        <AccountsPanel />
      </div>
      {/* Below the faces, never over them: the faces' area keeps its height at any number of accounts,
          and the status area keeps to the window's bottom right when there is room. */}
      <div className="mt-auto mr-8 flex items-end justify-end gap-4 pt-2">
        <LiveStatusArea updater={updater} />
        {/* The artwork keeps its width: a long status line wraps in the column beside it instead. */}
        <div className="flex h-16 shrink-0 items-center">
          <button
            type="button"
            aria-disabled={outdated || launching || undefined}
            onClick={() => void play()}
            className={`-translate-y-5 transition ${
              outdated || launching ? 'cursor-not-allowed opacity-50 grayscale' : 'hover:scale-105 hover:brightness-125'
            }`}
          >
            <img src="/img/play_velquo.png" alt="Jogar" className="w-80" />
          </button>
        </div>
      </div>
      <GameRunningDialog open={state.blocked && okPressedAt === null} onOk={() => setOkPressedAt(Date.now())} />
      {verifyOpen && (
        <LiveVerifyDialog
          updater={updater}
          open
          onOpenChange={setVerifyOpen}
          paths={paths}
          onFullVerification={() => void updater.startFullVerification()}
          onVerifyFile={(path) => void updater.verifyFile(path)}
          onStop={() => updater.stopVerification()}
        />
      )}
      <AddAccountDialog open={addOpen} onOpenChange={setAddOpen} />
      <GameSettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </PageFrame>
  );
}
