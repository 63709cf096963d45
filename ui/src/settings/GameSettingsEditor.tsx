// Stand-in until the game settings editor exists: replace this file with a module exporting the
// editor component as `GameSettingsEditor`. While it is null, the "Configurações" buttons open nothing.
import type { ComponentType } from 'react';

export const GameSettingsEditor: ComponentType | null = null;
