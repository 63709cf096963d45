// A small W3C WebDriver client over fetch: just the commands the suite uses.

// The key under which WebDriver names an element reference.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export const Keys = { tab: '\uE004', enter: '\uE007', space: '\uE00D' };

export class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value.error}: ${value.message}`);
    this.error = value.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.cmd('GET', '/url');
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }

  // `script` is a function body; its arguments are `args`.
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // The last argument of the script is the callback that ends it.
  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  setScriptTimeout(ms) {
    return this.cmd('POST', '/timeouts', { script: ms });
  }

  // The first element matching a CSS selector; its reference for the element commands.
  async findElement(css) {
    return (await this.cmd('POST', '/element', { using: 'css selector', value: css }))[ELEMENT];
  }

  // A pointer click at the element's centre as a player makes it: the driver refuses it ("element click
  // intercepted") when something else lies over that point.
  clickElement(element) {
    return this.cmd('POST', `/element/${element}/click`, {});
  }

  // Presses and releases each key in turn (WebDriver key values, e.g. '\uE004' for Tab).
  pressKeys(...keys) {
    const actions = keys.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    return this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }

  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }

  async delete() {
    try {
      await this.cmd('DELETE', '');
    } catch {
      // The browser may already be gone.
    }
  }
}

export async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    // A host that stopped answering fails the scenario instead of hanging the suite.
    signal: AbortSignal.timeout(120000),
  });
  const json = await res.json();
  if (!res.ok) throw new WebDriverError(`${method} ${path}`, json.value ?? { error: String(res.status), message: '' });
  return json.value;
}
