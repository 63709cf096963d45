// What the cash and spin checkouts share: the package cards, the gateway tiles, the buyer's fields, the
// summary and the finishing button.
import { waitFor } from '../lib/launcher.js';
import { StorePage } from './store-page.js';

export class CheckoutPage extends StorePage {
  // Waits until the package list has loaded (or shows its error).
  waitPackages() {
    return waitFor(
      () =>
        this.session.execute(
          `return document.body.innerText.includes('Pacotes Disponíveis') && !document.body.innerText.includes('Carregando pacotes...');`,
        ),
      { what: 'the package list' },
    );
  }

  choosePackage(name) {
    return this.pressCard(name);
  }

  // Names of the gateway tiles offered.
  gateways() {
    return this.session.execute(`
      const heading = [...document.querySelectorAll('h2')].find((h) => h.textContent.trim() === 'Método de Pagamento');
      return heading ? [...heading.parentElement.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')) : [];`);
  }

  chooseGateway(name) {
    return this.press(name);
  }

  // Fills the buyer's fields; answers what the CPF field shows.
  async fillBuyer({ firstName, lastName, cpf }) {
    await this.type('Nome', firstName);
    await this.type('Sobrenome', lastName);
    return this.type('CPF', cpf);
  }

  finish() {
    return this.press('Finalizar Compra');
  }
}
