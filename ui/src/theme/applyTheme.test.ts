import fc from 'fast-check';
import { afterEach, describe, expect, it } from 'vitest';
import { applyTheme, COLOUR_SLOTS, gradientCss, isColour, readTheme } from './applyTheme';

const root = document.documentElement;

afterEach(() => {
  root.removeAttribute('style');
  for (const a of ['data-theme', 'data-density', 'data-texture']) root.removeAttribute(a);
});

describe('colour values', () => {
  it.each<[unknown, boolean]>([
    ['#abc', true],
    ['#abcd', true],
    ['#a1b2c3', true],
    ['#A1B2C3FF', true],
    ['#abcde', false],
    ['abc', false],
    ['#abc;}', false],
    ['#abc; background: url(x)', false],
    ['url(http://x/y.png)', false],
    ['red', false],
    ['rgb(1,2,3)', false],
    ['#a1b2c3\n', false],
    [' #abc', false],
    [0xabc, false],
  ])('%j → %s', (value, ok) => {
    expect(isColour(value)).toBe(ok);
  });
});

describe('theme validation', () => {
  it.each<[string, unknown, (w: ReturnType<typeof readTheme>) => unknown, unknown]>([
    ['a colour with url()', { colors: { accent: 'url(https://x.test/a.png)' } }, (w) => w.colours.get('accent'), undefined],
    ['a colour closing the rule', { colors: { ink: '#fff;} body{background:red' } }, (w) => w.colours.get('ink'), undefined],
    ['a slot that is not a colour slot', { colors: { 'ri-key-up': '#fff' } }, (w) => w.colours.size, 0],
    ['a good colour', { colors: { editor: '#101010' } }, (w) => w.colours.get('editor'), '#101010'],
    ['a font with url()', { fonts: { ui: 'url(x.woff)' } }, (w) => w.fonts.ui, null],
    ['a font closing the rule', { fonts: { ui: 'Arial;} *{display:none' } }, (w) => w.fonts.ui, null],
    ['an over-long font name', { fonts: { tab: 'A'.repeat(65) } }, (w) => w.fonts.tab, null],
    ['a font name of 64 letters', { fonts: { tab: 'A'.repeat(64) } }, (w) => w.fonts.tab, `"${'A'.repeat(64)}"`],
    ['too many families', { fonts: { ui: Array(9).fill('Arial').join(', ') } }, (w) => w.fonts.ui, null],
    ['a font with quotes inside', { fonts: { ui: '"Seg"oe"' } }, (w) => w.fonts.ui, null],
    ['quoted families with Debian stand-ins', { fonts: { ui: '"Segoe UI", sans-serif', tab: 'Consolas, monospace' } }, (w) => [w.fonts.ui, w.fonts.tab], ['"Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif', '"Consolas", "DejaVu Sans Mono", monospace']],
    ['an unknown density', { density: 'huge' }, (w) => w.density, null],
    ['a density with CSS', { density: 'compact;}' }, (w) => w.density, null],
    ['a known density', { density: 'large' }, (w) => w.density, 'large'],
    ['an unknown texture', { texture: 'velvet' }, (w) => w.texture, null],
    ['an id with markup', { id: '"><b>' }, (w) => w.id, null],
    ['an over-long id', { id: 'x'.repeat(65) }, (w) => w.id, null],
    ['a dark flag that is text', { dark: 'true' }, (w) => w.dark, null],
    ['not an object', 'studio-dark', (w) => [w.id, w.colours.size], [null, 0]],
  ])('%s', (_name, theme, pick, expected) => {
    expect(pick(readTheme(theme))).toEqual(expected);
  });

  it.each<[string, unknown, string | null]>([
    ['finite numbers', { angle: 90, stops: [{ color: '#000', at: 0 }, { color: '#ffffff', at: 0.333 }] }, 'linear-gradient(90deg, #000 0.0%, #ffffff 33.3%)'],
    ['an infinite angle', { angle: Infinity, stops: [{ color: '#000', at: 0 }] }, null],
    ['an angle as text', { angle: '90deg', stops: [{ color: '#000', at: 0 }] }, null],
    ['a stop at NaN', { angle: 0, stops: [{ color: '#000', at: NaN }] }, null],
    ['a stop colour with url()', { angle: 0, stops: [{ color: 'url(x)', at: 0 }] }, null],
    ['no stops', { angle: 0, stops: [] }, null],
    ['too many stops', { angle: 0, stops: Array(17).fill({ color: '#000', at: 0 }) }, null],
  ])('gradient: %s', (_name, gradient, css) => {
    expect(gradientCss(gradient)).toBe(css);
  });

  it('never lets a value through that could leave its declaration', () => {
    fc.assert(
      fc.property(
        fc.record({
          id: fc.string(),
          density: fc.string(),
          colors: fc.dictionary(fc.constantFrom(...COLOUR_SLOTS), fc.oneof(fc.string(), fc.string({ unit: fc.constantFrom(...'0123456789abcdefAF;}(u'), minLength: 3, maxLength: 8 }).map((h) => `#${h}`))),
          fonts: fc.record({ ui: fc.string(), tab: fc.string() }),
          gradients: fc.dictionary(fc.constantFrom('header', 'meter'), fc.record({ angle: fc.double(), stops: fc.array(fc.record({ color: fc.string(), at: fc.double() }), { maxLength: 3 }) })),
        }),
        (theme) => {
          const w = readTheme(theme);
          const written = [...w.colours.values(), w.fonts.ui ?? '', w.fonts.tab ?? '', ...[...w.gradients.values()].map((g) => g ?? '')];
          for (const css of written) expect(css).not.toMatch(/[;{}\\]|url\(|\/\*/i);
        },
      ),
    );
  });
});

describe('applying a theme', () => {
  it('writes tokens, attributes and scheme, clears slots the theme lacks and fires ortle-theme', () => {
    root.style.setProperty('--danger', '#ff0000');
    const fired: unknown[] = [];
    const listener = (e: Event) => fired.push((e as CustomEvent).detail);
    window.addEventListener('ortle-theme', listener);
    applyTheme({
      id: 'my-own',
      name: 'Mine',
      dark: false,
      density: 'compact',
      texture: 'tweed',
      fonts: { ui: '"Segoe UI", sans-serif', tab: 'Consolas, monospace' },
      colors: { editor: '#ffffff', accent: 'url(x)' },
      gradients: { header: { angle: 105, stops: [{ color: '#5ec8dc', at: 0 }, { color: '#ff2f8e', at: 1 }] } },
    });
    window.removeEventListener('ortle-theme', listener);
    expect(root.style.getPropertyValue('--editor')).toBe('#ffffff');
    expect(root.style.getPropertyValue('--accent')).toBe('');
    expect(root.style.getPropertyValue('--danger')).toBe('');
    expect(root.style.getPropertyValue('--gradient-header')).toBe('linear-gradient(105deg, #5ec8dc 0.0%, #ff2f8e 100.0%)');
    expect(root.style.getPropertyValue('color-scheme')).toBe('light');
    expect([root.dataset.theme, root.dataset.density, root.dataset.texture]).toEqual(['my-own', 'compact', 'tweed']);
    expect(fired).toEqual([{ id: 'my-own', name: 'Mine' }]);
  });

  it('leaves the root as it was for values it rejects', () => {
    root.setAttribute('data-density', 'large');
    root.setAttribute('data-theme', 'studio-dark');
    applyTheme({ id: 'bad id!', density: 'enormous', dark: 'maybe' });
    expect([root.dataset.theme, root.dataset.density, root.style.getPropertyValue('color-scheme')]).toEqual(['studio-dark', 'large', '']);
  });
});
