// Checks of the built style sheet (TUNVALE_UI_DIST, else the debug build's) for the hardware
// skins: the nine-slice definitions and the ink tokens of every skinned theme as the design gives
// them, every nine-slice naming an image token that each skinned theme declares, and the faces'
// per-theme gradients. Skipped when no front end has been built.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { REPO_ROOT } from '../testing/builtTools';

function builtSheet(): string | null {
  const dist = process.env.TUNVALE_UI_DIST ?? path.join(REPO_ROOT, 'build', 'debug', 'ui', 'dist');
  const assets = path.join(dist, 'assets');
  if (!existsSync(assets)) return null;
  const css = readdirSync(assets).find((name) => /^index-.*\.css$/.test(name));
  return css ? readFileSync(path.join(assets, css), 'utf8') : null;
}

interface Rule {
  selector: string;
  decls: Map<string, string>;
}

/** The innermost rules of a sheet (those inside @media too), comments dropped. */
export function rulesOf(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: Rule[] = [];
  for (const m of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const decls = new Map<string, string>();
    // Declarations split at semicolons outside parentheses (data addresses hold none).
    let depth = 0;
    let start = 0;
    const body = m[2]!;
    const take = (part: string) => {
      const colon = part.indexOf(':');
      if (colon > 0) decls.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
    };
    for (let i = 0; i < body.length; i++) {
      const c = body[i];
      if (c === '(') depth++;
      else if (c === ')') depth--;
      else if (c === ';' && depth === 0) {
        take(body.slice(start, i));
        start = i + 1;
      }
    }
    take(body.slice(start));
    rules.push({ selector: m[1]!.trim(), decls });
  }
  return rules;
}

/** A value with blanks normalised and colours in their long lower-case form. */
export function norm(value: string): string {
  return value
    .replace(/\s*\/\s*/g, ' / ')
    .replace(/\s*,\s*/g, ', ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/#([0-9a-fA-F]{3})\b/g, (_m, h: string) => `#${[...h].map((c) => c + c).join('')}`)
    .toLowerCase();
}

/** The themes a root selector applies to (`:root[data-theme=x]` or `:root:is([data-theme=x], …)`). */
function rootThemes(selector: string): string[] {
  const out: string[] = [];
  for (const part of selector.split(/,(?![^(]*\))/)) {
    const s = part.trim();
    const m = s.match(/^:root(?:\[data-theme="?([a-z0-9-]+)"?\]|:is\(([^)]*)\))$/);
    if (!m) continue;
    if (m[1]) out.push(m[1]);
    else for (const t of m[2]!.matchAll(/\[data-theme="?([a-z0-9-]+)"?\]/g)) out.push(t[1]!);
  }
  return out;
}

const SKINNED = ['blackface-65', 'sherbet-fade', 'tweed-57', 'brownface-tweed', 'walnut-brass', 'synthwave'];

/** Every custom property a theme's root rules declare (later rules win). */
function themeTokens(rules: Rule[], theme: string): Map<string, string> {
  const tokens = new Map<string, string>();
  for (const rule of rules) {
    if (!rootThemes(rule.selector).includes(theme)) continue;
    for (const [k, v] of rule.decls) if (k.startsWith('--')) tokens.set(k, norm(v));
  }
  return tokens;
}

/** The fallbacks given to `var(--name, …)` anywhere in the sheet. */
function fallbacks(css: string, name: string): Set<string> {
  const out = new Set<string>();
  const needle = `var(${name},`;
  let at = css.indexOf(needle);
  while (at >= 0) {
    let depth = 1;
    let i = at + needle.length;
    const start = i;
    for (; i < css.length && depth > 0; i++) {
      if (css[i] === '(') depth++;
      else if (css[i] === ')') depth--;
    }
    out.add(norm(css.slice(start, i - 1)));
    at = css.indexOf(needle, i);
  }
  return out;
}

const NINE_SLICES: Array<[string, string, string, boolean, string]> = [
  ['--rui-key', '--ri-key-up', '26', true, '7px'],
  ['--rui-key-down', '--ri-key-down', '22', true, '7px'],
  ['--rui-key-lit', '--ri-key-lit', '22', true, '7px'],
  ['--rui-play', '--ri-play-up', '26', true, '7px'],
  ['--rui-play-lit', '--ri-play-lit', '22', true, '7px'],
  ['--rui-button', '--ri-button', '20', true, '6px'],
  ['--rui-button-selected', '--ri-button-selected', '20', true, '6px'],
  ['--rui-readout', '--ri-readout', '22', true, '6px'],
  ['--rui-window', '--ri-window', '24', true, '6px'],
  ['--rui-slot', '--ri-slot', '22', true, '6px'],
  ['--rui-plate', '--ri-plate', '26', true, '12px'],
  ['--rui-plate-frame', '--ri-plate', '26', false, '12px'],
  ['--rui-panel', '--ri-panel', '24', true, '11px'],
  ['--rui-card', '--ri-card', '14', true, '8px'],
  ['--rui-pedal-drive', '--ri-pedal-drive', '22', true, '11px'],
  ['--rui-pedal-delay', '--ri-pedal-delay', '22', true, '11px'],
  ['--rui-pedal-mod', '--ri-pedal-mod', '22', true, '11px'],
  ['--rui-pedal-reverb', '--ri-pedal-reverb', '22', true, '11px'],
  ['--rui-amp', '--ri-amp-head', '84 22 18 22', true, '44px 11px 9px 11px'],
  ['--rui-rack', '--ri-rack', '22 32 22 32', true, '11px 16px 11px 16px'],
];

// The ink table: the fallback, then the value of sherbet-fade, the tweed set, walnut-brass and
// synthwave; null where that theme declares none and takes the fallback.
type Row = [string, string, string | null, string | null, string | null, string | null];
const INKS: Row[] = [
  ['--rc-key-ink', '#2a2318', '#3b2a2c', '#2b2118', '#2b2118', '#231a4a'],
  ['--rc-panel-ink', '#f1ead6', '#3b2a2c', '#2b2118', '#1a120b', '#f2e6b8'],
  ['--rc-lit-ink', '#3a1d00', '#5c1030', '#3a1d00', null, '#fff4fb'],
  ['--rc-readout', '#ff9a2e', '#ffc2d4', null, null, '#7ff8ff'],
  ['--rc-readout-dim', '#c88a3e', '#f0b4c6', null, null, '#4cc8d0'],
  ['--rc-plaque', '#121212', '#fbf4e4', '#d9d6cf', '#2b2118', '#2a1f5e'],
  ['--rc-plaque-ink', 'var(--rui-cream)', null, null, '#f3e6c8', '#f2e6b8'],
  ['--rc-window', '#0d0c0b', '#fbf5e6', '#1e140d', '#0f1a14', '#1c1648'],
  ['--rc-window-ink', 'var(--rui-cream)', null, '#f3e6c8', '#f3e6c8', '#f2e6b8'],
  ['--rc-option-bg', '#1a1918', '#fbf5e6', '#2a1d14', '#16241c', '#1c1648'],
  ['--rc-browser-bg', '#17191a', '#efe4cf', '#3a2a1c', null, '#2b215f'],
  ['--rc-name-ink', '#f6f0dc', '#2e2124', '#2b2118', '#f3e6c8', '#f2e6b8'],
  ['--rc-button-ink', '#efe7d0', '#2e3b35', '#f1e6cf', '#f3e6c8', '#f2e6b8'],
  ['--rc-button-lit-ink', '#ffc56e', '#a3204f', null, null, '#9ff6ff'],
  ['--rc-button-hover-ink', '#fff8e2', '#1d2924', null, null, null],
  ['--rc-toggle-on-ink', '#ffd79a', '#a3204f', '#7a3b12', '#7a3b12', '#9ff6ff'],
  ['--rc-play-ink', '#0d2409', null, '#f1e6cf', '#2b2118', '#0b2a33'],
  ['--rc-play-lit-ink', '#062003', null, '#fff2d8', null, '#06222a'],
  ['--rc-pane-ink', 'var(--rc-name-ink, #f6f0dc)', '#3b2a2c', '#f3e6c8', '#f3e6c8', '#f2e6b8'],
  ['--rc-pane-bg', '#141414', '#efe4cf', '#2a1d14', '#24170f', '#33286e'],
  ['--rc-veil', 'rgb(10 10 11 / 25%)', 'transparent', null, null, 'transparent'],
  ['--rc-source-ink', 'var(--rc-name-ink, #f6f0dc)', null, '#f3e6c8', null, null],
  ['--rc-cab-ink', '#f3e6c8', null, null, null, null],
  ['--rc-ink-drive', '#f3efe0', '#3b2a2c', '#f6ead2', '#2b2118', '#2a0f2e'],
  ['--rc-ink-delay', '#1d1a14', '#3b2a2c', '#2b2118', '#f3e6c8', '#f2e6b8'],
  ['--rc-ink-mod', '#f6e9e2', '#22303a', '#f3e6c8', '#f3e6c8', '#10283a'],
  ['--rc-ink-reverb', '#1d1a14', '#2e3b35', '#2b2118', '#2b2118', '#231a4a'],
  ['--rc-ink-amp', '#f1ead6', '#3b2a2c', '#2b2118', '#2b2118', '#231a4a'],
  ['--rc-ink-rack', '#1d1a14', '#3b2a2c', '#f3e6c8', '#2b2118', '#231a4a'],
  ['--rc-paper', '#ece2c6', null, null, null, '#4b4196'],
  ['--rc-paper-selected', '#f5ecd2', null, null, null, '#5649a8'],
  ['--rc-paper-ink', '#231c12', null, null, null, '#f2e6b8'],
  ['--rc-paper-muted', '#5a4c35', null, null, null, '#c9bde8'],
  ['--rc-paper-line', '#b8a57c', null, null, null, '#8c80d0'],
  ['--rc-paper-head', '#ddd0ad', null, null, null, '#3b3180'],
  ['--rc-paper-string', '#947e50', null, null, null, '#a9a0dc'],
  ['--rc-paper-bar', '#7d6b55', null, null, null, '#b0a2c4'],
  ['--rc-paper-accent', '#794413', null, null, null, '#f0c59f'],
  ['--rc-playhead', '#b43c0b', null, null, null, '#ff9de9'],
];

const COLUMNS: Array<[number, string[]]> = [
  [2, ['sherbet-fade']],
  [3, ['tweed-57', 'brownface-tweed']],
  [4, ['walnut-brass']],
  [5, ['synthwave']],
];

const css = builtSheet();

describe.skipIf(css === null)('the built style sheet', () => {
  const sheet = css ?? '';
  const rules = rulesOf(sheet);
  const tokens = new Map(SKINNED.map((t) => [t, themeTokens(rules, t)]));

  it('declares every nine-slice as its table row, for every skinned theme', () => {
    for (const theme of SKINNED) {
      const t = tokens.get(theme)!;
      for (const [name, image, slice, fill, width] of NINE_SLICES) {
        expect(t.get(name), `${theme} ${name}`).toBe(norm(`var(${image}) ${slice}${fill ? ' fill' : ''} / ${width} / 0 stretch`));
      }
    }
  });

  it('names in every nine-slice an image token that each skinned theme declares', () => {
    const named = new Set<string>();
    for (const rule of rules) {
      for (const [k, v] of rule.decls) {
        if (!k.startsWith('--rui-')) continue;
        const refs = [...v.matchAll(/var\((--[a-z0-9-]+)/g)].map((m) => m[1]!);
        if (['--rui-ink', '--rui-cream', '--rui-amber'].includes(k)) {
          expect(refs[0], k).toMatch(/^--rc-/);
          continue;
        }
        expect(refs.length, k).toBe(1);
        expect(refs[0], k).toMatch(/^--ri-/);
        named.add(refs[0]!);
      }
    }
    expect(named.size).toBe(19);
    for (const theme of SKINNED) for (const ri of named) expect(tokens.get(theme)!.get(ri), `${theme} ${ri}`).toMatch(/^url\(/);
  });

  it('gives the key, panel and readout inks their fallbacks', () => {
    const t = tokens.get('blackface-65')!;
    expect(t.get('--rui-ink')).toBe('var(--rc-key-ink, #2a2318)');
    expect(t.get('--rui-cream')).toBe('var(--rc-panel-ink, #f1ead6)');
    expect(t.get('--rui-amber')).toBe('var(--rc-readout, #ff9a2e)');
  });

  it.each(INKS)('%s: each theme its own value, the others the fallback', (name, fallback, ...values) => {
    // blackface-65 declares no ink of its own.
    expect(tokens.get('blackface-65')!.has(name)).toBe(false);
    for (const [column, themes] of COLUMNS) {
      const want = values[column - 2];
      for (const theme of themes) expect(tokens.get(theme)!.get(name) ?? null, `${theme} ${name}`).toBe(want === null ? null : norm(want));
    }
    // Where the inks are read, the fallback is the table's (several fallbacks only for the veil,
    // whose strength depends on the place).
    const given = fallbacks(sheet, name);
    expect([...given], name).toContain(norm(fallback));
    if (name !== '--rc-veil') expect(given.size, `${name}: ${[...given].join(' | ')}`).toBe(1);
  });

  it('thickens the veil from 25 % in the session to 30 % over dialogs, the Hub and the bars', () => {
    expect([...fallbacks(sheet, '--rc-veil')].sort()).toEqual([norm('rgb(10 10 11 / 25%)'), norm('rgb(10 10 11 / 30%)')]);
  });

  it('gives the faces their per-theme metal and switch', () => {
    const face = (theme: string | null, name: string) => {
      let found: string | undefined;
      for (const rule of rules) {
        const applies = theme === null ? rule.selector === ':root' : rootThemes(rule.selector).includes(theme);
        if (applies && rule.decls.has(name)) found = norm(rule.decls.get(name)!);
      }
      return found;
    };
    expect(face(null, '--metal-face')).toBe(norm('linear-gradient(100deg, #777e84, #e7e6df 40%, #90949a 70%, #52575d)'));
    expect(face(null, '--switch-face')).toBe(norm('linear-gradient(#47494d, #16181b)'));
    expect(face('brownface-tweed', '--metal-face')).toBe(norm('linear-gradient(100deg, #8a7156, #e4cba2 45%, #8b6b42)'));
    expect(face('walnut-brass', '--switch-face')).toBe(norm('linear-gradient(#d3b476, #72552f)'));
    expect(face('synthwave', '--metal-face')).toBe(norm('linear-gradient(100deg, #685d8b, #eef6ff 40%, #8a92b0 70%, #403558)'));
    expect(face('sherbet-fade', '--switch-face')).toBe(norm('linear-gradient(#d8ede4, #b7d6d8)'));
    // The tweed-57 hardware is the shared set's, so it keeps the default metal.
    expect(face('tweed-57', '--metal-face')).toBeUndefined();
  });

  it('slices the bitmaps the rules name with their own insets', () => {
    const flat = norm(sheet);
    for (const own of [
      'var(--ri-window) 24 fill / 5px / 0 stretch',
      'var(--ri-plate) 26 fill / 8px / 0 stretch',
      'var(--ri-slot) 22 fill / 5px / 0 stretch',
      'var(--ri-button) 20 fill / 5px / 0 stretch',
      'var(--ri-key-up) 26 fill / 6px / 0 stretch',
      'var(--ri-key-lit) 22 fill / 6px / 0 stretch',
      'var(--ri-plate) 26 / 8px / 0 stretch',
      'var(--ri-plate) 26 / 10px / 0 stretch',
      'var(--ri-plate) 26 / 12px / 0 stretch',
      'var(--ri-strip) 24 / 12px / 0 stretch',
      'var(--ri-groove) 18 22 18 22 fill / 4px 6px / 0 stretch',
      'var(--ri-frame-corner) 36 / 36px / 0 stretch',
    ]) {
      expect(flat, own).toContain(norm(own));
    }
  });
});

describe('the sheet readers', () => {
  it('reads rules inside media queries and declarations holding semicolons in brackets', () => {
    const rules = rulesOf('@media (x) { a { --v: url(data:a;b); color: red } } :root:is([data-theme="x"], [data-theme=y]) { --t: #ABC }');
    expect(rules.map((r) => r.selector)).toEqual(['a', ':root:is([data-theme="x"], [data-theme=y])']);
    expect(rules[0]!.decls.get('--v')).toBe('url(data:a;b)');
    expect(rootThemes(rules[1]!.selector)).toEqual(['x', 'y']);
    expect(norm(rules[1]!.decls.get('--t')!)).toBe('#aabbcc');
  });
});
