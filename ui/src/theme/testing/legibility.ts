// The colours the tab editor's canvas draws with in a theme, and the contrast of each pair it
// draws one on the other. The canvas reads its palette from its own element: the theme's colour
// slots, which the skinned themes' paper rule of the style sheet replaces in part (with tokens
// each skin declares on the root). For tests only.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { REPO_ROOT } from '../../testing/builtTools';

export type Rgb = readonly [number, number, number];

/** A colour of the forms the sheet and the themes use, with its alpha; null for another form. */
export function parseColour(text: string): { rgb: Rgb; alpha: number } | null {
  const t = text.trim().toLowerCase();
  const hex = t.match(/^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/);
  if (hex) {
    const h = hex[1]!.length === 3 ? [...hex[1]!].map((c) => c + c).join('') : hex[1]!;
    const n = (i: number) => parseInt(h.slice(i, i + 2), 16);
    return { rgb: [n(0), n(2), n(4)], alpha: h.length === 8 ? n(6) / 255 : 1 };
  }
  const fn = t.match(/^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)\s*(?:[/,]\s*([\d.]+)(%?))?\s*\)$/);
  if (fn) {
    const alpha = fn[4] === undefined ? 1 : Number(fn[4]) / (fn[5] ? 100 : 1);
    return { rgb: [Number(fn[1]), Number(fn[2]), Number(fn[3])], alpha };
  }
  return null;
}

/** A colour laid on a ground, as the screen shows it. */
export function over(colour: string, ground: Rgb): Rgb {
  const c = parseColour(colour);
  if (!c) throw new Error(`not a colour: ${colour}`);
  const a = c.alpha;
  return [0, 1, 2].map((i) => Math.round(c.rgb[i]! * a + ground[i]! * (1 - a))) as unknown as Rgb;
}

function luminance(c: Rgb): number {
  const channel = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}

/** The WCAG contrast ratio of two opaque colours. */
export function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** The slots the canvas reads (the drawing's palette). */
export type CanvasSlot = 'editor' | 'panel' | 'ink' | 'muted' | 'accent' | 'selected-track' | 'selection' | 'string' | 'bar' | 'border' | 'playhead';

interface Rule {
  selectors: string[];
  decls: Map<string, string>;
}

function rulesOf(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Rule[] = [];
  for (const m of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const decls = new Map<string, string>();
    for (const part of m[2]!.split(/;(?![^(]*\))/)) {
      const colon = part.indexOf(':');
      if (colon > 0) decls.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
    }
    rules.push({ selectors: m[1]!.split(/,(?![^(]*\))/).map((s) => s.trim()), decls });
  }
  return rules;
}

/** The themes a selector's leading `:root[data-theme=…]` or `:root:is(…)` names, and what follows it. */
function rootPart(selector: string): { themes: string[]; rest: string } | null {
  const m = selector.match(/^:root(?:\[data-theme="?([a-z0-9-]+)"?\]|:is\(((?:\[data-theme="?[a-z0-9-]+"?\],?\s*)+)\))(.*)$/);
  if (!m) return null;
  const themes = m[1] ? [m[1]] : [...m[2]!.matchAll(/\[data-theme="?([a-z0-9-]+)"?\]/g)].map((t) => t[1]!);
  return { themes, rest: m[3]!.trim() };
}

/** The style sheet's sources that give the canvas and the skins their colours. */
export function sheetSource(): string {
  const folder = path.join(REPO_ROOT, 'ui', 'src', 'styles');
  return ['tokens.css', 'themes.css', 'skins.css'].map((f) => readFileSync(path.join(folder, f), 'utf8')).join('\n');
}

/** A value with every `var(--x, fallback)` replaced by the token's value or its fallback. */
function resolve(value: string, tokens: ReadonlyMap<string, string>, depth = 0): string {
  if (depth > 8) throw new Error(`tokens refer to each other: ${value}`);
  const at = value.indexOf('var(');
  if (at < 0) return value;
  let i = at + 4;
  let level = 1;
  for (; i < value.length && level > 0; i++) {
    if (value[i] === '(') level++;
    else if (value[i] === ')') level--;
  }
  const inner = value.slice(at + 4, i - 1);
  const comma = inner.indexOf(',');
  const name = (comma < 0 ? inner : inner.slice(0, comma)).trim();
  const fallback = comma < 0 ? undefined : inner.slice(comma + 1).trim();
  const found = tokens.get(name) ?? fallback;
  if (found === undefined) throw new Error(`no value for ${name}`);
  return resolve(value.slice(0, at) + resolve(found, tokens, depth + 1) + value.slice(i), tokens, depth + 1);
}

/**
 * The canvas's palette in a theme: the theme's colours, then what the sheet's rules for the
 * canvas element replace, their tokens read from the theme's root rules.
 */
export function canvasPalette(themeId: string, colours: Readonly<Record<string, string>>, sheet: string): Record<CanvasSlot, string> {
  const rules = rulesOf(sheet);
  const tokens = new Map<string, string>();
  for (const rule of rules)
    for (const selector of rule.selectors) {
      const root = rootPart(selector);
      if (root && root.rest === '' && root.themes.includes(themeId))
        for (const [k, v] of rule.decls) if (k.startsWith('--')) tokens.set(k, v);
    }
  const palette: Record<string, string> = { ...colours };
  for (const rule of rules)
    for (const selector of rule.selectors) {
      const root = rootPart(selector);
      if (!root || !root.themes.includes(themeId) || !/^\.tab-viewport canvas$/.test(root.rest)) continue;
      for (const [k, v] of rule.decls) if (k.startsWith('--') && k !== '--tab-font') palette[k.slice(2)] = resolve(v, tokens);
    }
  return palette as Record<CanvasSlot, string>;
}

/** One pair the canvas draws: `fg` on `bg`, the contrast it needs and what it draws. */
export interface Pair {
  fg: CanvasSlot;
  bg: CanvasSlot;
  need: number;
  what: string;
}

const TEXT = 4.5;
const MARK = 3;

export const CANVAS_PAIRS: readonly Pair[] = [
  { fg: 'ink', bg: 'editor', need: TEXT, what: 'fret numbers, chords, lyrics and texts' },
  { fg: 'ink', bg: 'selected-track', need: TEXT, what: "fret numbers on the cursor's track" },
  { fg: 'accent', bg: 'editor', need: TEXT, what: 'technique letters and effect names' },
  { fg: 'accent', bg: 'selected-track', need: TEXT, what: "technique letters on the cursor's track" },
  { fg: 'accent', bg: 'selection', need: TEXT, what: 'technique letters in a selection' },
  { fg: 'editor', bg: 'accent', need: TEXT, what: "the fret number in the cursor" },
  { fg: 'editor', bg: 'playhead', need: TEXT, what: 'a fret number lit at the playhead' },
  { fg: 'ink', bg: 'panel', need: TEXT, what: "the ruler's bar numbers and the headers' names" },
  { fg: 'muted', bg: 'panel', need: TEXT, what: "the ruler's beat numbers and the headers' string counts" },
  { fg: 'string', bg: 'editor', need: MARK, what: 'string lines' },
  { fg: 'string', bg: 'selected-track', need: MARK, what: "string lines on the cursor's track" },
  { fg: 'bar', bg: 'editor', need: MARK, what: 'bar lines' },
  { fg: 'bar', bg: 'selected-track', need: MARK, what: "bar lines on the cursor's track" },
  { fg: 'bar', bg: 'panel', need: MARK, what: "the ruler's ticks" },
  { fg: 'accent', bg: 'editor', need: MARK, what: 'the cursor' },
  { fg: 'accent', bg: 'selected-track', need: MARK, what: "the cursor on its track" },
  { fg: 'accent', bg: 'panel', need: MARK, what: "the cursor track's mark in the header" },
  { fg: 'playhead', bg: 'editor', need: MARK, what: 'the playhead line' },
  { fg: 'playhead', bg: 'panel', need: MARK, what: "the playhead's mark on the ruler" },
];

/** Each pair's contrast in a palette, see-through grounds laid on the editor colour. */
export function pairContrasts(palette: Readonly<Record<CanvasSlot, string>>): Array<Pair & { ratio: number }> {
  const paper = over(palette.editor, [255, 255, 255]);
  return CANVAS_PAIRS.map((p) => {
    const bg = over(palette[p.bg], paper);
    return { ...p, ratio: contrast(over(palette[p.fg], bg), bg) };
  });
}

/** The pairs below what they need, one sentence each. */
export function shortfalls(themeId: string, palette: Readonly<Record<CanvasSlot, string>>): string[] {
  return pairContrasts(palette)
    .filter((p) => p.ratio < p.need)
    .map((p) => `${themeId}: ${p.what} (${p.fg} ${palette[p.fg]} on ${p.bg} ${palette[p.bg]}) ${p.ratio.toFixed(2)}:1, needs ${p.need}:1`);
}
