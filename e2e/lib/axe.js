// axe-core (pinned in package.json) run inside the real window: its script is injected with WebDriver's
// execute-script, then axe.run checks the document as it stands.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The rules the document breaks with a serious or critical impact: [{id, impact, help, nodes}], where
// nodes are the selectors of the first few elements at fault.
export async function seriousViolations(session) {
  await session.execute(`if (!window.axe) { ${source} } return true;`);
  await session.setScriptTimeout(120000);
  const found = await session.executeAsync(`
    const done = arguments[0];
    axe.run(document, { resultTypes: ['violations'] }).then(
      (result) => done(result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }))),
      (error) => done({ error: String(error) }));`);
  if (found.error) throw new Error(`axe.run: ${found.error}`);
  return found;
}
