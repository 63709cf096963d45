// A sidecar stopped dead after any of its steps (a kill, a power cut) leaves a launcher that starts, and
// the same release is not handed over a second time: the steps once the new launcher is in place.
import { sidecarStopScenarios, useReleaseService } from '../lib/self-update.js';

useReleaseService();
sidecarStopScenarios([
  ['swapped', '0.7.0'],
  ['started', '0.7.0'],
]);
