// How each known key of the settings file is shown. Keys match exactly, in any section.

export interface Choice {
  value: string;
  label: string;
}

export type KeyControl =
  | { kind: 'choice'; label: string; choices: Choice[] }
  | { kind: 'resolution'; label: string; choices: Choice[] }
  | { kind: 'hidden' }
  | { kind: 'text'; label: string };

const offOn = (off: string, on: string): Choice[] => [
  { value: '0', label: off },
  { value: '1', label: on },
];
const disabledEnabled = offOn('Desativado', 'Ativado');
const detail: Choice[] = [
  { value: '0', label: 'Muito Baixo' },
  { value: '1', label: 'Baixo' },
  { value: '2', label: 'Médio' },
  { value: '3', label: 'Alto' },
  { value: '4', label: 'Muito Alto' },
];

export const RESOLUTIONS = ['640x480', '800x600', '1024x768', '1280x720', '1280x960'];

const KNOWN: Record<string, KeyControl> = {
  FullScreen: { kind: 'choice', label: 'Modo Janela', choices: offOn('Janela', 'Tela Cheia') },
  RenderWid: { kind: 'resolution', label: 'Resolução', choices: RESOLUTIONS.map((r) => ({ value: r, label: r })) },
  Sight: {
    kind: 'choice',
    label: 'Distância',
    choices: [
      { value: '0', label: 'Mais Baixo' },
      { value: '1', label: 'Baixo' },
      { value: '2', label: 'Médio' },
      { value: '3', label: 'Alto' },
      { value: '4', label: 'Mais Alto' },
    ],
  },
  WaterEffect: {
    kind: 'choice',
    label: 'Água',
    choices: [
      { value: '0', label: 'Baixo' },
      { value: '1', label: 'Médio' },
      { value: '2', label: 'Alto' },
    ],
  },
  SimpleTerrain: { kind: 'choice', label: 'Terreno', choices: offOn('Off', 'On') },
  TreeDetail: { kind: 'choice', label: 'Vegetação', choices: detail },
  GrassDetail: { kind: 'choice', label: 'Grama', choices: detail },
  CloudDetail: { kind: 'choice', label: 'Detalhe', choices: detail },
  Shadow: { kind: 'choice', label: 'Sombra', choices: disabledEnabled },
  TexDetail: {
    kind: 'choice',
    label: 'Textura',
    choices: [
      { value: '2', label: 'Alto' },
      { value: '1', label: 'Médio' },
      { value: '0', label: 'Baixo' },
    ],
  },
  WideScreen: { kind: 'choice', label: '16:9 Wide', choices: disabledEnabled },
  MipMapBias: { kind: 'choice', label: 'Nitidez', choices: disabledEnabled },
  VerticalSync: { kind: 'choice', label: 'V-Sync', choices: disabledEnabled },
  FullGlow: { kind: 'choice', label: 'Brilho', choices: disabledEnabled },
  SunFlare: { kind: 'choice', label: 'Luz', choices: disabledEnabled },
};

const HIDDEN_KEYS = new Set(['RenderHei', 'Level', 'SpaceWarp', 'SoundQuality', 'ScaleUI', 'Gamma']);

/** Sections kept and written back but not shown as tabs. */
export const HIDDEN_SECTIONS = new Set(['Info', 'UI', 'Optimize']);

export function controlFor(key: string): KeyControl {
  if (HIDDEN_KEYS.has(key)) return { kind: 'hidden' };
  return KNOWN[key] ?? { kind: 'text', label: key };
}
