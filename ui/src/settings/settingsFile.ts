// The game client's settings file, read and written through the window shell's file access.
import { fs, path } from '@/bridge';

const settingsPath = () => path.join('Velquo', 'userdata', 'systemsettings.ini');

export async function readSettingsFile(): Promise<string> {
  return fs.readTextFile(await settingsPath());
}

export async function writeSettingsFile(text: string): Promise<void> {
  await fs.writeFile(await settingsPath(), text);
}
