// The game settings dialog ("Configurações do Jogo") over the home screen: tabs, labelled controls,
// saving and closing.
import { waitFor } from '../lib/launcher.js';
import { UiPage } from './ui-page.js';

export class SettingsDialog extends UiPage {
  waitOpen() {
    return waitFor(
      () => this.session.execute(`return !!document.querySelector('[role=dialog]')?.textContent.includes('Configurações do Jogo');`),
      { what: 'the settings dialog' },
    );
  }

  waitClosed() {
    return waitFor(async () => !(await this.session.execute(`return !!document.querySelector('[role=dialog]');`)), {
      what: 'the settings dialog to close',
    });
  }

  // Labels of the tabs in order, and the open one.
  tabs() {
    return this.session.execute(`
      const tabs = [...document.querySelectorAll('[role=dialog] [role=tab]')];
      return { labels: tabs.map((t) => t.textContent), open: tabs.find((t) => t.getAttribute('aria-selected') === 'true')?.textContent ?? null };`);
  }

  // Waits until the file was read: the controls of the open tab are there.
  waitLoaded() {
    return waitFor(() => this.session.execute(`return document.querySelectorAll('[role=dialog] [role=tabpanel] select, [role=dialog] [role=tabpanel] input').length > 0;`), {
      what: 'the settings of the open tab',
    });
  }

  // The stored value that the choice list labelled `label` shows ("" when it shows no entry).
  value(label) {
    return this.session.execute(`return document.querySelector('[role=dialog] [aria-label="' + arguments[0] + '"]')?.value ?? null;`, label);
  }

  // Text shown by the choice list's selected entry.
  shownText(label) {
    return this.session.execute(
      `const s = document.querySelector('[role=dialog] select[aria-label="' + arguments[0] + '"]');
       return s && s.selectedIndex >= 0 ? s.options[s.selectedIndex].textContent : null;`,
      label,
    );
  }

  // Picks the entry whose stored value is `value` (a choice list) or types `value` (a text field).
  async set(label, value) {
    const found = await this.session.execute(
      `const [label, value] = arguments;
       const control = document.querySelector('[role=dialog] [aria-label="' + label + '"]');
       if (!control) return false;
       const proto = control instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(control, value);
       control.dispatchEvent(new Event(control instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
       return true;`,
      label,
      value,
    );
    if (!found) throw new Error(`no control labelled ${label}`);
  }

  // The first button whose text is `text`: for "Fechar" the footer's, which comes before the corner's.
  async clickButton(text) {
    const clicked = await this.session.execute(
      `const b = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === arguments[0]);
       if (!b || b.disabled) return false;
       b.click();
       return true;`,
      text,
    );
    if (!clicked) throw new Error(`no usable button ${text}`);
  }

  buttonDisabled(text) {
    return this.session.execute(
      `return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === arguments[0])?.disabled ?? null;`,
      text,
    );
  }

  save() {
    return this.clickButton('Salvar Configurações');
  }

  async close() {
    await this.clickButton('Fechar');
    await this.waitClosed();
  }
}
