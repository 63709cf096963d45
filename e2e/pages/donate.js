// The donation page at "/donate": cash packages bought with up to two coupons.
import { waitFor } from '../lib/launcher.js';
import { CheckoutPage } from './checkout.js';

export class DonatePage extends CheckoutPage {
  async open() {
    await this.goto('/donate');
    await this.waitPackages();
    return this;
  }

  // Types the code and presses "Aplicar"; answers the applied coupons' rows once the code was taken.
  async applyCoupon(code) {
    const before = (await this.coupons()).length;
    await this.type('Código do cupom', code);
    await this.press('Aplicar');
    return waitFor(async () => {
      const rows = await this.coupons();
      return rows.length > before && rows;
    }, { what: `the coupon ${code} applied` });
  }

  // Each applied coupon's row as "{code} {rate}".
  coupons() {
    return this.session.execute(`
      return [...document.querySelectorAll('button')]
        .filter((b) => b.textContent.trim() === 'Remover')
        .map((b) => b.closest('.justify-between').firstElementChild.textContent + ' ' + b.previousElementSibling.textContent);`);
  }
}
