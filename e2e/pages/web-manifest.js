// The operator's publishing page at "/web-manifest": the address field, the submit button and the two
// result lines.
import { waitFor } from '../lib/launcher.js';
import { UiPage } from './ui-page.js';

export class WebManifestPage extends UiPage {
  waitShown() {
    return waitFor(() => this.session.execute(`return !!document.querySelector('input[placeholder="URL do Manifest"]');`), {
      what: 'the publishing form',
    });
  }

  // Types the address as an operator would and submits the form.
  async publish(manifestUrl) {
    await this.session.execute(
      `const input = document.querySelector('input[placeholder="URL do Manifest"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       document.querySelector('form').requestSubmit();`,
      manifestUrl,
    );
  }

  // { field, error, success, button } as shown now.
  state() {
    return this.session.execute(`return {
      field: document.querySelector('input[placeholder="URL do Manifest"]')?.value ?? null,
      error: document.querySelector('[role=alert]')?.textContent ?? '',
      success: document.querySelector('[role=status]')?.textContent ?? '',
      button: document.querySelector('form button[type=submit]')?.textContent ?? null,
    };`);
  }

  // Waits for the answer of a submission: a result line and the button back to idle.
  waitAnswer() {
    return waitFor(
      async () => {
        const s = await this.state();
        return s.button === 'Atualizar Manifest' && (s.error || s.success) ? s : null;
      },
      { what: 'the publishing answer' },
    );
  }
}
