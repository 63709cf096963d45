// The prize wheel at "/roulette" with its pending panel, and the pending prizes page at "/pending-prizes".
import { waitFor } from '../lib/launcher.js';
import { StorePage } from './store-page.js';

// Both pages offer the cash collection: the button reads "Coletar {grouped cash} Cash".
class PendingCash extends StorePage {
  collectLabel() {
    return this.session.execute(
      `return [...document.querySelectorAll('button')].map((b) => b.textContent.trim()).find((t) => /^Coletar .* Cash$/.test(t)) ?? null;`,
    );
  }

  async collect() {
    await this.press(await this.collectLabel());
  }
}

export class RoulettePage extends PendingCash {
  async open() {
    await this.goto('/roulette');
    await waitFor(() => this.session.execute(`return !!document.querySelector('[data-testid=wheel-disc] svg text');`), {
      what: 'the wheel',
    });
    return this;
  }

  // The available spins as the page shows them.
  spins() {
    return this.session.execute(`
      const line = [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Giros Disponíveis:'));
      return line ? Number(line.querySelector('span').textContent) : null;`);
  }

  // Presses "Girar Roleta" and waits, however long the animation takes, until the wheel has stopped and
  // the page is ready for the next spin.
  async spin() {
    await this.press('Girar Roleta');
    await waitFor(async () => (await this.buttonState('Girando...')) === null, { timeout: 30000, what: 'the wheel to stop' });
  }

  // The sector under the pointer, read from the turned disc as drawn: its label, and how far (degrees)
  // the pointer is from the sector's middle.
  underPointer() {
    return this.session.execute(`
      const disc = document.querySelector('[data-testid=wheel-disc]');
      const m = new DOMMatrix(getComputedStyle(disc).transform);
      const turned = ((Math.atan2(m.b, m.a) * 180) / Math.PI + 360) % 360;
      const labels = [...disc.querySelectorAll('svg text')].map((t) => t.textContent);
      const n = labels.length;
      const s = 360 / n;
      // Item i spans (i - 1) * s to i * s clockwise from the top at rest; the pointer sits at the top.
      const atTop = (360 - turned) % 360;
      const i = Math.floor(atTop / s) + 1;
      return { label: labels[i % n], offMiddle: Math.abs(atTop - (i - 0.5) * s) };`);
  }

  // Labels that do not lie wholly inside their own sector, between the hub and the rim, as the window
  // draws them with its fonts.
  labelsOutsideSectors() {
    return this.session.execute(`
      const texts = [...document.querySelectorAll('[data-testid=wheel-disc] svg text')];
      const n = texts.length;
      const s = 360 / n;
      const R = 150;
      const hub = 30;
      return texts
        .filter((text, i) => {
          const b = text.getBBox();
          const { a, b: mb, c, d, e, f } = text.transform.baseVal.consolidate()?.matrix ?? { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
          return [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]].some(([x, y]) => {
            const dx = a * x + c * y + e - R;
            const dy = mb * x + d * y + f - R;
            const r = Math.hypot(dx, dy);
            const angle = ((Math.atan2(dx, -dy) * 180) / Math.PI + 360) % 360;
            const intoSector = (angle - (i - 1) * s + 720) % 360;
            return r > R || r < hub || intoSector > s;
          });
        })
        .map((text) => text.textContent);`);
  }
}

export class PendingPrizesPage extends PendingCash {
  async open() {
    await this.goto('/pending-prizes');
    await this.waitLoaded();
    return this;
  }

  waitLoaded() {
    return waitFor(() => this.session.execute(`return document.body.innerText.includes('Cash Pendente');`), {
      what: 'the pending prizes',
    });
  }

  // The names of the pending items listed.
  items() {
    return this.session.execute(`
      const heading = [...document.querySelectorAll('h2')].find((h) => h.textContent.startsWith('Itens Pendentes'));
      return [...heading.parentElement.querySelectorAll('p.font-medium')].map((p) => p.firstChild.textContent);`);
  }
}
