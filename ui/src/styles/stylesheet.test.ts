// Checks of the style sheet's source: every font stack falls back to a Debian font, and every
// skinned theme names a bitmap for every kind of hardware.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = path.dirname(fileURLToPath(import.meta.url));
const sheets = readdirSync(here)
  .filter((name) => name.endsWith('.css'))
  .map((name) => ({ name, text: readFileSync(path.join(here, name), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '') }));

const STAND_INS: Record<string, string> = {
  'segoe ui': 'noto sans',
  'segoe ui variable text': 'noto sans',
  consolas: 'dejavu sans mono',
  'cascadia mono': 'dejavu sans mono',
  'lucida console': 'dejavu sans mono',
  'courier new': 'liberation mono',
  arial: 'liberation sans',
  'times new roman': 'liberation serif',
  tahoma: 'dejavu sans',
  georgia: 'dejavu serif',
};

/** The family lists of every font-family and font declaration. */
function stacks(css: string): string[][] {
  const found: string[][] = [];
  for (const m of css.matchAll(/(?:^|[;{\s])font(-family)?\s*:\s*([^;}]+)/g)) {
    let value = m[2]!.trim();
    if (!m[1]) {
      // The shorthand: the families follow the size (a number with a unit, maybe /line-height).
      const size = value.match(/\d+(?:\.\d+)?(?:px|em|rem|%)(?:\s*\/\s*[\d.]+\w*)?\s+/);
      if (!size) continue;
      value = value.slice(size.index! + size[0].length);
    }
    found.push(value.split(',').map((f) => f.trim().replace(/^["']|["']$/g, '').toLowerCase()));
  }
  return found;
}

describe('font stacks', () => {
  it('reads families from both declarations', () => {
    expect(stacks('a { font: 600 12px "Segoe UI", sans-serif; } b{font-family: Georgia, serif}')).toEqual([
      ['segoe ui', 'sans-serif'],
      ['georgia', 'serif'],
    ]);
  });

  it.each(sheets.map((s) => [s.name, s.text] as const))('%s: every Windows family has its Debian stand-in', (_name, text) => {
    const missing: string[] = [];
    for (const stack of stacks(text)) {
      for (const family of stack) {
        const stand = STAND_INS[family];
        if (stand && !stack.includes(stand)) missing.push(`${stack.join(', ')} lacks ${stand}`);
      }
    }
    expect(missing).toEqual([]);
  });
});

describe('image tokens', () => {
  const skins = sheets.find((s) => s.name === 'skins.css')!.text;
  const blocks = [...skins.matchAll(/:root\[data-theme="([a-z0-9-]+)"\]\s*\{([^}]*)\}/g)].map((m) => ({
    theme: m[1]!,
    tokens: new Map([...m[2]!.matchAll(/(--ri-[a-z-]+):\s*([^;]+);/g)].map((t) => [t[1]!, t[2]!.trim()])),
  })).filter((b) => b.tokens.size > 0); // the themes' ink blocks name no bitmaps
  const kinds = [
    'key-up', 'key-down', 'key-lit', 'play-up', 'play-lit', 'record-off', 'record-lit', 'button', 'button-selected',
    'readout', 'window', 'slot', 'plate', 'panel', 'card', 'pedal-drive', 'pedal-delay', 'pedal-mod', 'pedal-reverb',
    'amp-head', 'rack', 'footswitch', 'led-off', 'led-lit', 'lamp-off', 'lamp-lit', 'toggle-down', 'toggle-up',
    'knob-skirted', 'groove', 'groove-knob', 'metal', 'strip', 'vu-face', 'vu-needle', 'cloth', 'tolex-tile',
  ];

  it('covers the six skinned themes', () => {
    expect(blocks.map((b) => b.theme).sort()).toEqual(['blackface-65', 'brownface-tweed', 'sherbet-fade', 'synthwave', 'tweed-57', 'walnut-brass']);
  });

  it.each(kinds)('--ri-%s is named by every skinned theme', (kind) => {
    for (const block of blocks) expect(block.tokens.has(`--ri-${kind}`), `${block.theme} --ri-${kind}`).toBe(true);
  });

  it('tweed-57 and brownface-tweed share their hardware and differ in their frame', () => {
    const [tweed, brown] = ['tweed-57', 'brownface-tweed'].map((t) => blocks.find((b) => b.theme === t)!.tokens);
    for (const kind of kinds) expect(brown!.get(`--ri-${kind}`)).toBe(tweed!.get(`--ri-${kind}`));
    expect(tweed!.has('--ri-frame-tolex')).toBe(false);
    expect(brown!.get('--ri-frame-tolex')).toContain('blonde-tolex');
  });
});

/** The class, attribute and tag names of a selector, with its pseudo-element. */
function selectorParts(selector: string): { names: Set<string>; pseudo: string | null } {
  const pseudo = selector.match(/::(before|after)\b/)?.[1] ?? null;
  const bare = selector.replace(/::(before|after)\b/g, '').replace(/:not\([^)]*\)/g, '');
  const names = new Set(bare.match(/\.[\w-]+|\[[^\]]+\]|(?<![\w.#:-])[a-z][\w-]*/g) ?? []);
  return { names, pseudo };
}

describe('pseudo-elements', () => {
  const rules = sheets.flatMap((s) => [...s.text.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((m) => ({ sheet: s.name, selectors: m[1]!.trim(), body: m[2]! })));
  const hosts = rules
    .filter((r) => r.sheet === 'base.css' && /::(before|after)/.test(r.selectors) && /box-sizing\s*:\s*border-box/.test(r.body))
    .flatMap((r) => r.selectors.split(',').map((s) => selectorParts(s.trim())));

  it('no rule reaches the pseudo-elements of every element', () => {
    const universal = rules.flatMap((r) => r.selectors.split(',').map((s) => s.trim())).filter((s) => /(^|[\s>+~(])(\*)?::(before|after)/.test(s));
    expect(universal).toEqual([]);
  });

  it('every ::before and ::after given content is border-box as the elements are', () => {
    const uncovered: string[] = [];
    for (const rule of rules.filter((r) => /(^|[;{\s])content\s*:/.test(r.body))) {
      for (const selector of rule.selectors.split(',').map((s) => s.trim())) {
        const { names, pseudo } = selectorParts(selector);
        if (!pseudo) continue;
        const covered = hosts.some((h) => h.pseudo === pseudo && [...h.names].every((n) => names.has(n)));
        if (!covered) uncovered.push(`${rule.sheet}: ${selector}`);
      }
    }
    expect(hosts.length).toBeGreaterThan(0);
    expect(uncovered).toEqual([]);
  });
});
