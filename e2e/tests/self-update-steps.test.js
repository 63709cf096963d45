// A sidecar stopped dead after any of its steps (a kill, a power cut) leaves a launcher that starts, and
// the same release is not handed over a second time: the steps before the swap.
import { sidecarStopScenarios, useReleaseService } from '../lib/self-update.js';

useReleaseService();
sidecarStopScenarios([
  ['waited', '0.6.0'],
  ['staged', '0.6.0'],
  ['backed-up', '0.6.0'],
]);
