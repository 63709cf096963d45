// The game client's settings file: an ordered map of sections to ordered maps of keys to values.
//
// Reading keeps only what the editor can show and write back: section headers and "key = value" lines
// inside a named section. Comments, blank lines, spacing and the line-break style are not kept.

export type Section = Map<string, string>;
export type SettingsModel = Map<string, Section>;

export function parseIni(text: string): SettingsModel {
  const model: SettingsModel = new Map();
  let current: string | null = null;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line.startsWith('[') && line.endsWith(']')) {
      current = line.slice(1, -1);
      // A section met again starts afresh but keeps its first position.
      model.set(current, new Map());
      continue;
    }
    if (current === null || current === '' || !line.includes('=')) continue;
    const pieces = line.split('=');
    const key = (pieces[0] ?? '').trim();
    const value = (pieces[1] ?? '').trim();
    model.get(current)!.set(key, value);
  }
  return model;
}

export function serializeIni(model: SettingsModel): string {
  const blocks: string[] = [];
  for (const [name, keys] of model) {
    const lines = [`[${name}]`];
    for (const [key, value] of keys) lines.push(`${key} = ${value}`);
    // A section without keys is its header followed by a line feed.
    blocks.push(keys.size === 0 ? `${lines[0]}\n` : lines.join('\n'));
  }
  return blocks.join('\n\n');
}

/** A copy with one value changed; the model is treated as immutable by the editor. */
export function withValue(model: SettingsModel, section: string, key: string, value: string): SettingsModel {
  const next: SettingsModel = new Map();
  for (const [name, keys] of model) next.set(name, name === section ? new Map(keys).set(key, value) : keys);
  return next;
}
