// The screen at "/": whatever the UI shows first (the placeholder page when the UI was not built).
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { repoRoot } from '../lib/launcher.js';
import { AppWindow } from './app.js';

export class HomeScreen extends AppWindow {
  async open() {
    await this.goto('/');
    return this;
  }

  // The index document is in place: the UI's root element or the placeholder.
  isIndexDocument() {
    return this.session.execute(`return !!(document.getElementById('root') || document.getElementById('placeholder'));`);
  }

  async saveScreenshot(name = 'home.png') {
    const file = join(repoRoot, 'docs', 'screenshots', name);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, await this.screenshot());
    return file;
  }
}
