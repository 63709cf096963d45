// The screen at "/": whatever the UI shows first (the placeholder page when the UI was not built).
import { saveScreenshotFile } from '../lib/screenshots.js';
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
    return saveScreenshotFile(name, await this.screenshot());
  }
}
