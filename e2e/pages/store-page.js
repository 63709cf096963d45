// What the store and rewards screens share: pressing buttons and typing as a player does, the pressable
// cards, the figures shown under their labels, and the toasts a page raised.
import { waitFor } from '../lib/launcher.js';
import { UiPage } from './ui-page.js';

export class StorePage extends UiPage {
  // Presses the enabled button whose text (or accessible name) is `label`, once it is there.
  async press(label, { timeout } = {}) {
    await waitFor(
      () =>
        this.session.execute(
          `const button = [...document.querySelectorAll('button')].find(
             (b) => (b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]) && !b.disabled);
           button?.click();
           return !!button;`,
          label,
        ),
      { timeout, what: `the button "${label}"` },
    );
  }

  // The button's state: null when no button reads `label`.
  buttonState(label) {
    return this.session.execute(
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
       return button ? { disabled: button.disabled } : null;`,
      label,
    );
  }

  // Types into the input with this accessible name, as React's controlled inputs need it; answers what
  // the field shows afterwards.
  type(label, value) {
    return this.session.execute(
      `const [label, value] = arguments;
       const input = document.querySelector('input[aria-label="' + label + '"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       return document.querySelector('input[aria-label="' + label + '"]').value;`,
      label,
      value,
    );
  }

  // Presses the card (a pressable region, not a button) whose heading reads `title`.
  async pressCard(title) {
    await waitFor(
      () =>
        this.session.execute(
          `const card = [...document.querySelectorAll('[role=button], [role=link]')].find(
             (c) => c.querySelector('h3, p')?.textContent.trim() === arguments[0]);
           card?.click();
           return !!card;`,
          title,
        ),
      { what: `the card "${title}"` },
    );
  }

  // From now on until the page loads anew, every toast's text is kept, so one that closes on its own
  // between two looks is still seen.
  recordToasts() {
    return this.session.execute(`
      if (window.__toasts) return;
      window.__toasts = [];
      const seen = new WeakSet();
      const look = () => {
        for (const toast of document.querySelectorAll('.Toastify__toast')) {
          if (seen.has(toast)) continue;
          seen.add(toast);
          window.__toasts.push(toast.textContent.trim());
        }
      };
      look();
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true });`);
  }

  // Toasts close on their own; a screenshot waits for them so they cover nothing.
  waitToastsGone() {
    return waitFor(() => this.session.execute(`return document.querySelectorAll('.Toastify__toast').length === 0;`), {
      what: 'the toasts to close',
    });
  }

  toasts() {
    return this.session.execute(`return window.__toasts ?? [];`);
  }

  waitToast(text, { timeout } = {}) {
    return waitFor(async () => (await this.toasts()).includes(text), { timeout, what: `the toast "${text}"` });
  }

  // The value shown under a figure's label ("Total Cash:", "Valor:"...) or in a summary row.
  figure(label) {
    return this.session.execute(
      `const label = [...document.querySelectorAll('p, span')].find((e) => e.textContent.trim() === arguments[0]);
       return label?.nextElementSibling?.textContent.trim() ?? null;`,
      label,
    );
  }
}
