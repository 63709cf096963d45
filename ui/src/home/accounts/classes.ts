// The character classes of the add-account dialog, in its order; the stored `artist` is the label.
export interface CharacterClass {
  label: string;
  cover: string;
}

export const CHARACTER_CLASSES: readonly CharacterClass[] = [
  { label: 'Guerreiro', cover: '/img/faces/guerreiro.png' },
  { label: 'Mago', cover: '/img/faces/mago.png' },
  { label: 'Feiticeira', cover: '/img/faces/feiticeira.png' },
  { label: 'Bárbaro', cover: '/img/faces/barbaro.png' },
  { label: 'Arqueiro', cover: '/img/faces/arqueiro.png' },
  { label: 'Sacerdote', cover: '/img/faces/sacerdote.png' },
  { label: 'Mercenário', cover: '/img/faces/mercenario.png' },
  { label: 'Espiritualista', cover: '/img/faces/espiritualista.png' },
  { label: 'Arcano', cover: '/img/faces/arcano.png' },
  { label: 'Místico', cover: '/img/faces/mistico.png' },
  { label: 'Retalhador', cover: '/img/faces/retalhador.png' },
  { label: 'Tormentador', cover: '/img/faces/tormentador.png' },
];

/** A game account as stored by the host; members other writers add are kept by edits. */
export interface AccountRecord {
  login: string;
  password: string;
  name: string;
  artist: string;
  cover?: string;
  [member: string]: unknown;
}
