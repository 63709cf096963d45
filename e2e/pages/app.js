// The window as a whole: navigation, the page's bridge (window.__HOST__), storage and size. Screen page
// models build on it.
import { uiOrigin, waitFor, x11 } from '../lib/launcher.js';

export class AppWindow {
  constructor(host) {
    this.host = host;
    this.session = host.session;
  }

  async goto(path) {
    // The UI's origin of the host under test: the window's scheme, or the Chromium road's loopback origin.
    await this.session.navigate((this.host.origin ?? uiOrigin) + path);
    await this.waitReady();
  }

  async waitReady() {
    await this.session.executeAsync(`
      const done = arguments[0];
      const check = () => (document.readyState === 'complete' ? done(true) : setTimeout(check, 20));
      check();`);
  }

  url() {
    return this.session.url();
  }

  // Calls a host command from the page; resolves {ok, value} or {ok: false, error}.
  invoke(cmd, args = {}) {
    return this.session.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__HOST__.invoke(cmd, args).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      cmd,
      args,
    );
  }

  service(service, message) {
    return this.invoke('__service', { service, message });
  }

  // Registers a listener as the UI's bridge library does; what it hears is kept in window.__heard[event].
  listen(event) {
    return this.session.executeAsync(
      `const [event, done] = arguments;
       const h = window.__HOST__;
       (window.__heard = window.__heard || {})[event] = [];
       const handler = h.transformCallback((e) => window.__heard[event].push(e), false);
       h.invoke('__service', { service: 'Event', message: { cmd: 'listen', event, windowLabel: h.metadata.currentWindow.label, handler } })
         .then(done, (e) => done({ error: e }));`,
      event,
    );
  }

  heard(event) {
    return this.session.execute(`return (window.__heard || {})[arguments[0]] || [];`, event);
  }

  // Posts a raw request with a chosen invoke key; reports whether either page callback ran within `waitMs`.
  postWithKey(key, cmd, args, waitMs) {
    return this.session.executeAsync(
      `const [key, cmd, args, waitMs, done] = arguments;
       const h = window.__HOST__;
       let settled = false;
       const callback = h.transformCallback(() => (settled = true), true);
       const error = h.transformCallback(() => (settled = true), true);
       window.webkit.messageHandlers.host.postMessage(JSON.stringify({ ...args, cmd, callback, error, __invokeKey: key }));
       setTimeout(() => done({ settled }), waitMs);`,
      key,
      cmd,
      args,
      waitMs,
    );
  }

  // Text of a document the scheme serves for `path`, fetched from the page.
  fetchText(path) {
    return this.session.executeAsync(
      `const [path, done] = arguments;
       fetch(path).then((r) => r.text().then((text) => done({ status: r.status, type: r.headers.get('content-type'), text })),
                        (e) => done({ error: String(e) }));`,
      path,
    );
  }

  localStorageGet(key) {
    return this.session.execute('return window.localStorage.getItem(arguments[0]);', key);
  }

  localStorageSet(key, value) {
    return this.session.execute('window.localStorage.setItem(arguments[0], arguments[1]);', key, value);
  }

  hostGlobal() {
    return this.session.execute(`const h = window.__HOST__;
      return h ? { keys: Object.keys(h).sort(), metadata: h.metadata, config: h.config } : null;`);
  }

  // The launcher's own dialog (the page's alert, confirm or prompt) once it is on screen, as the host
  // told it on its diagnostic output: {type, title, message, default, buttons}.
  async launcherDialog() {
    const lines = (prefix) => this.host.diagnostics().split('\n').filter((l) => l.startsWith(prefix));
    await waitFor(async () => lines('dialog: ').length > lines('dialog answered: ').length && (await x11('dialog')).open, {
      what: "the launcher's dialog",
    });
    return JSON.parse(lines('dialog: ').at(-1).slice('dialog: '.length));
  }

  // Presses keys in the launcher's dialog ("Return" for OK, "Escape" to cancel, or text for a prompt's
  // entry) as a player would, and waits for the dialog to close.
  async answerDialog(...keys) {
    await x11('dialog-keys', ...keys);
    await waitFor(async () => !(await x11('dialog')).open, { what: "the launcher's dialog to close" });
  }

  rect() {
    return this.session.windowRect();
  }

  setRect(rect) {
    return this.session.setWindowRect(rect);
  }

  screenshot() {
    return this.session.screenshot();
  }
}
