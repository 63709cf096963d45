// The spin store at "/spin-store": packages of prize-wheel spins.
import { CheckoutPage } from './checkout.js';

export class SpinStorePage extends CheckoutPage {
  async open() {
    await this.goto('/spin-store');
    await this.waitPackages();
    return this;
  }
}
