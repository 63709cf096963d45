// The order page at "/donation-order/:id" and the orders list at "/donation-orders".
import { waitFor } from '../lib/launcher.js';
import { StorePage } from './store-page.js';

export class OrderPage extends StorePage {
  // Waits for the order page the UI loaded after a purchase; answers the order's id.
  async waitLoaded() {
    const id = await waitFor(async () => (await this.pathname()).match(/^\/donation-order\/(\d+)$/)?.[1], {
      timeout: 20000,
      what: 'the order page',
    });
    await this.waitText(`Pedido #${id}`);
    return Number(id);
  }

  // The status chip's text beside the heading.
  status() {
    return this.session.execute(`
      const heading = [...document.querySelectorAll('h1')].find((h) => h.textContent.startsWith('Pedido #'));
      return heading?.parentElement.querySelector('span')?.textContent ?? null;`);
  }

  // The chips under "Cupons Aplicados", each with its rate suffix.
  couponChips() {
    return this.session.execute(`
      const heading = [...document.querySelectorAll('h3')].find((h) => h.textContent.trim() === 'Cupons Aplicados');
      return heading ? [...heading.nextElementSibling.children].map((c) => c.textContent) : [];`);
  }

  // The Pix QR code as drawn: the vector image's rendered size and whether it holds modules.
  qrCode() {
    return this.session.execute(`
      const svg = document.querySelector('[data-testid=pix-qr] svg');
      if (!svg) return null;
      const box = svg.getBoundingClientRect();
      return { width: box.width, height: box.height, drawn: [...svg.querySelectorAll('path')].some((p) => p.getAttribute('d')?.length > 100) };`);
  }
}

export class OrdersPage extends StorePage {
  async open() {
    await this.goto('/donation-orders');
    await this.waitLoaded();
    return this;
  }

  waitLoaded() {
    return waitFor(
      () =>
        this.session.execute(
          `return document.body.innerText.includes('Meus Pedidos') && !document.body.innerText.includes('Carregando pedidos...');`,
        ),
      { what: 'the orders list' },
    );
  }

  // One entry per card: the order id, its price and its status chip.
  cards() {
    return this.session.execute(`
      return [...document.querySelectorAll('main [role=link]')].map((card) => ({
        id: Number(card.innerText.match(/Pedido #(\\d+)/)[1]),
        price: card.querySelector('.text-right p').textContent,
        status: card.querySelector('span.rounded-full').textContent,
      }));`);
  }

  // The number on the current page's button.
  currentPage() {
    return this.session.execute(`return Number(document.querySelector('nav[aria-label="Paginação"] [aria-current=page]')?.textContent);`);
  }

  async openOrder(id) {
    await this.session.execute(
      `[...document.querySelectorAll('main [role=link]')].find((c) => c.innerText.includes('Pedido #' + arguments[0] + ' '))?.click();`,
      id,
    );
  }
}
