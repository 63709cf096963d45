// The home screen at "/": the accounts panel, the update status, "Verificar Cliente" with its dialog, and
// the game-running dialog, the version line and "Configurações".
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { waitFor } from '../lib/launcher.js';
import { UiPage } from './ui-page.js';

export class GameHome extends UiPage {
  // A fresh document at "/": a new opening of the screen, with its own update run.
  async open() {
    await this.goto('/');
    await this.waitShown();
    return this;
  }

  waitShown() {
    return this.waitText('Contas Cadastradas - Auto Login');
  }

  // From now on, the page's messages to the host are counted by command; hostMessages() gives them.
  countHostMessages() {
    return this.session.execute(`
      const counts = (window.__hostMessages = {});
      const channel = window.webkit.messageHandlers.host;
      const post = channel.postMessage.bind(channel);
      channel.postMessage = (text) => {
        const name = JSON.parse(text).cmd;
        counts[name] = (counts[name] || 0) + 1;
        return post(text);
      };`);
  }

  hostMessages() {
    return this.session.execute(`return window.__hostMessages;`);
  }

  // Clicks the enabled button whose text is `label`; false when there is none (yet).
  clickButton(label) {
    return this.session.execute(
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
       button?.click();
       return !!button;`,
      label,
    );
  }

  versionLine() {
    return this.session.execute(
      `return [...document.querySelectorAll('p')].map((p) => p.textContent).find((t) => /^(Jogo atualizado!! v|v.+ → v|Não foi possível verificar a versão do servidor|Verificando versão do servidor)/.test(t)) ?? null;`,
    );
  }

  // The status area's lines as shown: the time line, the notice of a failed attempt, the current file
  // (its full path, from the tooltip) with its figures, and the total line; null where a line is absent.
  statusArea() {
    return this.session.execute(`
      const area = document.querySelector('section[aria-label="Status da atualização"]');
      if (!area) return null;
      const spans = [...area.querySelectorAll('span')].map((s) => s.textContent);
      const file = [...area.querySelectorAll('span[title]')].find((s) => s.textContent.startsWith('Arquivo atual: '));
      const total = spans.indexOf('Progresso total');
      return {
        time: spans.find((t) => t.startsWith('Tempo Estimado: ') || t === 'Pausado') ?? null,
        notice: [...area.querySelectorAll('p[role=status]')].map((p) => p.textContent).find((t) => / • (nova tentativa em |tentando novamente)/.test(t)) ?? null,
        file: file ? file.getAttribute('title') : null,
        fileFigures: file ? file.nextElementSibling?.textContent ?? null : null,
        total: total >= 0 ? spans[total + 1] : null,
      };`);
  }

  // The error box's text without its "Erro de download: " label, or null while there is none.
  errorBoxText() {
    return this.session.execute(
      `const p = [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Erro de download: '));
       return p ? p.textContent.slice('Erro de download: '.length) : null;`,
    );
  }

  // Waits until the status column reports the game up to date at `version` and the version record of
  // `project` holds it: the screen alone says "1.0.0" before any run has finished.
  waitUpToDate(version, project, timeout = 60000) {
    const want = `Jogo atualizado!! v${version}`;
    const recorded = () => {
      try {
        return JSON.parse(readFileSync(join(project, '.appconfig', 'version.json'), 'utf8')).version === version;
      } catch {
        return false;
      }
    };
    return waitFor(async () => recorded() && (await this.pathname()) === '/' && (await this.versionLine()) === want, {
      timeout,
      what: `${want} and its version record`,
    });
  }

  // The header's download limit: opens its form, types `mbPerSecond` and saves.
  async setDownloadLimit(mbPerSecond) {
    await waitFor(() => this.session.execute(
      `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith('Limite: '));
       button?.click();
       return !!button;`,
    ), { what: 'the download limit button' });
    await waitFor(() => this.session.execute(
      `const input = [...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Limite de download'))?.querySelector('input');
       if (!input) return false;
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       input.form.requestSubmit();
       return true;`,
      String(mbPerSecond),
    ), { what: 'the download limit form' });
  }

  // The header's "Configurações", which opens the game settings dialog.
  openSettings() {
    return waitFor(() => this.clickButton('Configurações'), { what: 'the "Configurações" button' });
  }

  // "Verificar Cliente", then "Iniciar Verificação Completa" in its dialog.
  async startFullVerification() {
    await waitFor(() => this.clickButton('Verificar Cliente'), { what: 'an enabled "Verificar Cliente"' });
    await waitFor(() => this.clickButton('Iniciar Verificação Completa'), { what: 'the full verification button' });
  }

  // Whether a dialog showing `title` is open (one closing keeps its element for a moment, marked closed).
  dialogShown(title) {
    return this.session.execute(
      `return [...document.querySelectorAll('[role=dialog]')].some((d) => d.dataset.state !== 'closed' && d.innerText.includes(arguments[0]));`,
      title,
    );
  }

  // Presses the dialog button `label` and tells whether the dialog showing `title` closed. Watched from
  // the page itself, within 1.5 s: the game watch opens the dialog again 2 s later, so a look from the
  // test could miss the moment it was closed, and a look in the same instant as the click may come
  // before the page has handled it.
  pressAndSeeClosed(label, title) {
    return this.session.executeAsync(
      `const [label, title, done] = arguments;
       const open = () => [...document.querySelectorAll('[role=dialog]')].filter((d) => d.dataset.state !== 'closed' && d.innerText.includes(title));
       const button = open().flatMap((d) => [...d.querySelectorAll('button')]).find((b) => b.textContent.trim() === label);
       if (!button) return done('no button ' + label);
       button.click();
       const start = performance.now();
       const look = () => (open().length === 0 ? done(true) : performance.now() - start > 1500 ? done(false) : setTimeout(look, 10));
       look();`,
      label,
      title,
    );
  }

  // Every face has loaded its picture (or has none), so a screenshot shows them.
  accountsShown(names) {
    return this.session.execute(
      `return arguments[0].every((name) => {
         const face = document.querySelector('img[alt="' + name + '"], [role=img][aria-label="' + name + '"]');
         return face && (face.tagName !== 'IMG' || (face.complete && face.naturalWidth > 0));
       });`,
      names,
    );
  }

  // The faces of each row of the accounts panel, by name.
  accountRows() {
    return this.session.execute(
      `return [...document.querySelectorAll('[data-testid=account-row]')].map((row) => [...row.querySelectorAll('img[alt], [role=img]')].map((f) => f.getAttribute('alt') ?? f.getAttribute('aria-label')));`,
    );
  }

  // The faces in sight (scrolled into the panel's area) that something else covers or touches: another
  // element at their centre (what a click there would reach), or a box that meets the status area's or
  // the play button's.
  coveredAccounts() {
    return this.session.execute(`
      const box = (e) => e.getBoundingClientRect();
      const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const others = [document.querySelector('[aria-label="Status da atualização"]'), document.querySelector('img[alt=Jogar]').closest('button')].map(box);
      const area = box(document.querySelector('[data-testid=account-faces]'));
      return [...document.querySelectorAll('[data-testid=account-row] button')].filter((face) => {
        const r = box(face);
        const x = (r.left + r.right) / 2;
        const y = (r.top + r.bottom) / 2;
        if (x < area.left || x > area.right || y < area.top || y > area.bottom) return false;
        return !face.contains(document.elementFromPoint(x, y)) || others.some((o) => meet(r, o));
      }).map((face) => face.getAttribute('aria-label'));`);
  }

  // A pointer click on the account's face through WebDriver, as a player starts the game with it:
  // refused when anything lies over the face.
  async clickAccountAsPlayer(name) {
    const face = await this.session.findElement(`button[aria-label="Iniciar o jogo com ${name}"]`);
    await this.session.clickElement(face);
  }

  // A click on the account's face, as a player starts the game with it.
  clickAccount(name) {
    return this.session.execute(
      `const face = document.querySelector('img[alt="' + arguments[0] + '"], [role=img][aria-label="' + arguments[0] + '"]');
       face?.closest('button')?.click();
       return !!face;`,
      name,
    );
  }
}
