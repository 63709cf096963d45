// What every screen of the UI offers a scenario: its path, its text, the user menu, screenshots.
import { waitFor } from '../lib/launcher.js';
import { saveScreenshotFile } from '../lib/screenshots.js';
import { AppWindow } from './app.js';

export class UiPage extends AppWindow {
  pathname() {
    return this.session.execute(`return location.pathname;`);
  }

  hasText(text) {
    return this.session.execute(`return document.body.innerText.includes(arguments[0]);`, text);
  }

  waitText(text) {
    return waitFor(() => this.hasText(text), { what: JSON.stringify(text) });
  }

  // Clicks the button whose text or accessible name is `label`.
  async click(label) {
    await waitFor(
      () =>
        this.session.execute(
          `const label = arguments[0];
           const b = [...document.querySelectorAll('button, a')].find(
             (e) => e.textContent.trim() === label || e.getAttribute('aria-label') === label);
           b?.click();
           return !!b;`,
          label,
        ),
      { what: `the button ${JSON.stringify(label)}` },
    );
  }

  // Reloads the document and waits for the new one (the old one is marked so it cannot pass for it).
  async reload() {
    await this.session.execute(`window.__beforeReload = true; location.reload();`);
    await waitFor(() => this.session.execute(`return !window.__beforeReload && document.readyState === 'complete';`), {
      what: 'the reloaded document',
    });
  }

  // Opens the user menu and picks an entry by its label ("Sair", "Gerenciar Sessões"...).
  async menu(label) {
    await waitFor(
      () =>
        this.session.execute(`
          const trigger = document.querySelector('button[aria-haspopup="menu"]');
          trigger?.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerType: 'mouse' }));
          return !!trigger;`),
      { what: 'the user menu button' },
    );
    await waitFor(() => this.session.execute(`return document.querySelectorAll('[role=menuitem]').length > 0;`), {
      what: 'the user menu',
    });
    await this.session.execute(
      `const item = [...document.querySelectorAll('[role=menuitem]')].find((i) => i.textContent.trim() === arguments[0]);
       item.click();`,
      label,
    );
  }

  async saveScreenshot(name) {
    return saveScreenshotFile(name, await this.screenshot());
  }
}
