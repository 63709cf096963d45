// Where scenarios save the screens they visit. A test run writes them under the build folder, so it
// leaves the work tree as it found it; `./e2e/run.sh --update-screenshots` (or E2E_SCREENSHOT_DIR)
// points them at the tracked docs/screenshots/ when the pictures there should be refreshed.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { buildDir } from './launcher.js';

export const screenshotDir = process.env.E2E_SCREENSHOT_DIR || join(buildDir, 'e2e-screenshots');

export function saveScreenshotFile(name, png) {
  const file = join(screenshotDir, name);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, png);
  return file;
}
