// The real host behind HostPorts, and the one Updater of the UI. Tests install a fake host instead.
import { invoke, listen } from '@/bridge';
import { config } from '@/config';
import { sessionStore } from '@/session/storage';
import { ManifestService } from './manifestService';
import type { HostPorts } from './ports';
import { withOrderedLog } from './hostLog';
import { Updater } from './updater';

function realPorts(): HostPorts {
  return withOrderedLog({
    // The call leaves at once, ahead of a render the same step queued, so the host works during it; a
    // missing bridge fails the call instead of throwing where the call is made.
    invoke: (cmd, args) => {
      try {
        return invoke(cmd, args);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen: (event, handler) => listen(event, (e) => handler(e.payload)),
    token: () => sessionStore.token(),
  });
}

let ports: HostPorts | null = null;
let updater: Updater | null = null;

export function hostPorts(): HostPorts {
  ports ??= realPorts();
  return ports;
}

/** The UI's one update run / verification and the home screen's manifest service. */
export function getUpdater(): Updater {
  updater ??= new Updater(hostPorts(), new ManifestService(hostPorts(), config.apiBase));
  return updater;
}

/** For tests: the host to use from now on, with a fresh Updater. */
export function installHost(fake: HostPorts | null): void {
  ports = fake;
  updater = null;
}
