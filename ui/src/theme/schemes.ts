// The four colour schemes the front end defines itself (stored in the back end the first time
// they are used), the scheme list, and reading and editing a scheme's colours.

import type { Texture, Theme, ThemeListEntry } from '../generated/commands';
import { COLOUR_SLOTS } from './applyTheme';

/** A scheme the editor lists: a `themes_list` entry, or a front-end scheme in the same form (vibe: its texture is not "none"). */
export type SchemeEntry = ThemeListEntry;

type Column = readonly [string, string, string, string];

// The colour table: one row per token, one column per scheme (in FRONT_END_IDS order).
const TABLE: ReadonlyArray<readonly [string, ...Column]> = [
  ['editor', '#ffffff', '#100d20', '#241b17', '#191c1a'],
  ['panel', '#edf3f4', '#1b1630', '#342720', '#252b27'],
  ['ink', '#17343f', '#f1edff', '#f4e8d2', '#efe9dc'],
  ['muted', '#47616b', '#b5aacd', '#cbb89c', '#bcb7a5'],
  ['accent', '#a61865', '#6ee7f2', '#edc782', '#ddbe7d'],
  ['playhead', '#a61865', '#ff83cb', '#ef9475', '#a9c4b1'],
  ['string', '#95abb3', '#51476c', '#75614d', '#536057'],
  ['bar', '#526c76', '#9583b0', '#ae9473', '#949b86'],
  ['border', '#b9cbd0', '#423459', '#66503b', '#5a5948'],
  ['selected-track', '#eef8fa', '#211a38', '#3a2d22', '#30382f'],
  ['selection', '#c7e7ee', '#443361', '#654b32', '#505543'],
  ['cursor', '#a61865', '#6ee7f2', '#edc782', '#ddbe7d'],
  ['danger', '#b32638', '#ff8eac', '#ffa48a', '#efa18c'],
  ['warning', '#805600', '#ffd18c', '#f0c77e', '#e9c57e'],
  ['ok', '#246642', '#83e5be', '#b5d09b', '#afc7a4'],
  ['meter-low', '#176376', '#6ee7f2', '#b5d09b', '#afc7a4'],
  ['meter-mid', '#805600', '#ffd18c', '#edc782', '#ddbe7d'],
  ['meter-high', '#a61865', '#ff83cb', '#ef9475', '#efa18c'],
  ['ai', '#7845a2', '#c5a0ff', '#d4b9e0', '#d2b9d2'],
  ['frame', '#e0eff1', '#251b3e', '#553b29', '#483322'],
  ['grille', '#edf3f4', '#171226', '#b49869', '#3b463b'],
  ['knob', '#c8cdd4', '#403353', '#38291e', '#363b32'],
  ['knob-pointer', '#17343f', '#f1edff', '#f4e8d2', '#efe9dc'],
  ['hardware', '#c8cdd4', '#9583b0', '#c3a16a', '#c2a569'],
  ['pilot', '#a61865', '#ff83cb', '#ed7357', '#d8b66f'],
];

const HEADS: ReadonlyArray<{ id: string; name: string; dark: boolean; texture: Texture; header: [number, Array<[string, number]>] }> = [
  {
    id: 'sherbet-fade',
    name: 'Sherbet Fade',
    dark: false,
    texture: 'none',
    header: [105, [['#5ec8dc', 0], ['#9fe06a', 0.3], ['#ffd93c', 0.52], ['#ff9b2f', 0.7], ['#ff5a4e', 0.85], ['#ff2f8e', 1]]],
  },
  { id: 'synthwave', name: 'Synthwave', dark: true, texture: 'none', header: [105, [['#152a42', 0], ['#30204f', 0.45], ['#601d50', 1]]] },
  { id: 'brownface-tweed', name: 'Brownface Tweed', dark: true, texture: 'tweed', header: [90, [['#3d281c', 0], ['#634631', 0.6], ['#36251c', 1]]] },
  { id: 'walnut-brass', name: 'Walnut & Brass', dark: true, texture: 'walnut', header: [90, [['#2c231b', 0], ['#634831', 0.6], ['#30251c', 1]]] },
];

export const FRONT_END_IDS: readonly string[] = HEADS.map((h) => h.id);

/** The front end's own definition of a scheme (a fresh copy), or null for another id. */
export function frontEndScheme(id: string): Theme | null {
  const index = HEADS.findIndex((h) => h.id === id);
  if (index < 0) return null;
  const head = HEADS[index]!;
  const colors: Record<string, string> = {};
  for (const row of TABLE) colors[row[0]] = row[1 + index]!;
  return {
    format: 'ortle-theme/1',
    id: head.id,
    name: head.name,
    author: 'Tunvale',
    dark: head.dark,
    density: 'compact',
    texture: head.texture,
    fonts: { ui: '"Segoe UI", sans-serif', tab: 'Consolas, monospace' },
    colors,
    gradients: { header: { angle: head.header[0], stops: head.header[1].map(([color, at]) => ({ color, at })) } },
  };
}

/** The back end's list (`themes_list`, null before it is read) with the front-end schemes it lacks added, marked built-in. */
export function schemeList(backEnd: readonly ThemeListEntry[] | null): SchemeEntry[] {
  const out: SchemeEntry[] = [];
  const seen = new Set<string>();
  for (const e of backEnd ?? []) {
    if (seen.has(e.id)) continue;
    seen.add(e.id);
    // A front-end scheme stays built-in once stored: its copy in the back end is the definition.
    const builtIn = e.builtIn || FRONT_END_IDS.includes(e.id);
    out.push({ id: e.id, name: e.name, dark: e.dark, builtIn, vibe: e.vibe });
  }
  for (const id of FRONT_END_IDS) {
    if (seen.has(id)) continue;
    const s = frontEndScheme(id)!;
    out.push({ id, name: s.name, dark: s.dark, builtIn: true, vibe: s.texture !== 'none' });
  }
  return out;
}

/** Whether a front-end scheme is still to be stored: the back end's own list lacks it. */
export function unstoredFrontEnd(id: string, backEnd: readonly ThemeListEntry[] | null): boolean {
  if (!FRONT_END_IDS.includes(id)) return false;
  return !(backEnd ?? []).some((e) => e.id === id);
}

const FULL = /^#[0-9a-fA-F]{6}$/;
const WITH_ALPHA = /^#[0-9a-fA-F]{8}$/;
const SHORT = /^#[0-9a-fA-F]{3}$/;

/** The colour field's value of a stored colour: "#rrggbb"; "#rgb" doubled; any other form #000000. */
export function fieldColour(value: unknown): string {
  if (typeof value !== 'string') return '#000000';
  if (FULL.test(value)) return value.toLowerCase();
  if (WITH_ALPHA.test(value)) return value.slice(0, 7).toLowerCase();
  if (SHORT.test(value)) return `#${[...value.slice(1)].map((c) => c + c).join('')}`.toLowerCase();
  return '#000000';
}

/** A picked colour as stored: the old value's alpha pair kept. */
export function pickedColour(old: unknown, picked: string): string {
  const rgb = fieldColour(picked);
  return typeof old === 'string' && WITH_ALPHA.test(old) ? rgb + old.slice(7) : rgb;
}

/** The editor's token rows: `theme_tokens`' [token, label] pairs, the colour slots when it names none. */
export function tokenRows(tokens: ReadonlyArray<[string, string]>): Array<[string, string]> {
  return tokens.length > 0 ? [...tokens] : COLOUR_SLOTS.map((s) => [s, s]);
}

/** Save As's refusal for a name, or "" when the name may be used. */
export function saveAsRefusal(name: string, list: readonly SchemeEntry[]): string {
  const t = name.trim();
  if (t === '') return 'Give the new scheme a name.';
  const lower = t.toLowerCase();
  if (list.some((e) => e.name.trim().toLowerCase() === lower)) return `There is already a scheme called “${t}”.`;
  return '';
}
