// The sign-in screen at "/login" (and the publishing tool's at "/web-login").
import { waitFor } from '../lib/launcher.js';
import { UiPage } from './ui-page.js';

export class LoginScreen extends UiPage {
  async open(path = '/login') {
    await this.goto(path);
    await this.waitShown();
    return this;
  }

  waitShown() {
    return waitFor(() => this.session.execute(`return !!document.querySelector('input[placeholder="Nome de usuário"]');`), {
      what: 'the sign-in form',
    });
  }

  // Types as a player would for React's controlled inputs, then submits the form.
  async signIn(name, password) {
    await this.session.execute(
      `const [name, password] = arguments;
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       for (const [placeholder, value] of [['Nome de usuário', name], ['Senha', password]]) {
         const input = document.querySelector('input[placeholder="' + placeholder + '"]');
         set.call(input, value);
         input.dispatchEvent(new Event('input', { bubbles: true }));
       }
       document.querySelector('form').requestSubmit();`,
      name,
      password,
    );
  }

  errorText() {
    return this.session.execute(`return document.querySelector('[role=alert]')?.textContent ?? null;`);
  }
}
