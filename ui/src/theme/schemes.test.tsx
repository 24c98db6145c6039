import fc from 'fast-check';
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { applyTheme } from './applyTheme';
import { ColourSchemeEditor, type ColourSchemeEditorControl } from './ColourSchemeEditor';
import type { Theme } from '../generated/commands';
import { fieldColour, frontEndScheme, pickedColour, saveAsRefusal, schemeList } from './schemes';
import { listEntry, wholeTheme } from './testing/themes';

afterEach(() => {
  document.body.replaceChildren();
  document.documentElement.removeAttribute('style');
});

describe('the scheme colours', () => {
  it.each([
    ['#ff000080', '#00ff00', '#00ff0080'],
    ['#ff0000', '#00FF00', '#00ff00'],
    ['red', '#00ff00', '#00ff00'],
  ])('a picked colour over %s stores %s as %s', (old, picked, stored) => {
    expect(pickedColour(old, picked)).toBe(stored);
  });

  it.each([
    ['#abc', '#aabbcc'],
    ['#A1B2C3', '#a1b2c3'],
    ['#a1b2c3d4', '#a1b2c3'],
    ['rgb(1,2,3)', '#000000'],
    ['#abcd', '#000000'],
    [7, '#000000'],
  ])('the colour field shows %j as %s', (value, shown) => {
    expect(fieldColour(value)).toBe(shown);
  });

  it('reads any value as a #rrggbb field colour without throwing', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.string(), (value, text) => {
        for (const v of [value, text, `#${text}`]) expect(fieldColour(v)).toMatch(/^#[0-9a-f]{6}$/);
        expect(pickedColour(value, text)).toMatch(/^#[0-9a-f]{6}([0-9a-fA-F]{2})?$/);
      }),
    );
  });

  it('adds the front-end schemes the back end lacks, marked built-in, and refuses a taken name in any case', () => {
    const list = schemeList([
      { id: 'midnight', name: 'Midnight', dark: true, builtIn: true, vibe: false },
      { id: 'synthwave', name: 'Synthwave', dark: true, builtIn: false, vibe: false },
      { id: 'mine', name: 'Mine', dark: false, builtIn: false, vibe: true },
    ]);
    expect(list.map((e) => [e.id, e.builtIn])).toEqual([
      ['midnight', true],
      ['synthwave', true],
      ['mine', false],
      ['sherbet-fade', true],
      ['brownface-tweed', true],
      ['walnut-brass', true],
    ]);
    expect(saveAsRefusal('  mIDNIGHT ', list)).toBe('There is already a scheme called “mIDNIGHT”.');
    expect(saveAsRefusal('  ', list)).toBe('Give the new scheme a name.');
    expect(saveAsRefusal('Midnight 2', list)).toBe('');
  });

  it('puts the Sherbet Fade header gradient and texture on the window', () => {
    applyTheme(frontEndScheme('sherbet-fade'));
    const root = document.documentElement;
    expect(root.style.getPropertyValue('--gradient-header')).toBe('linear-gradient(105deg, #5ec8dc 0.0%, #9fe06a 30.0%, #ffd93c 52.0%, #ff9b2f 70.0%, #ff5a4e 85.0%, #ff2f8e 100.0%)');
    expect(root.style.getPropertyValue('--accent')).toBe('#a61865');
    applyTheme(frontEndScheme('walnut-brass'));
    expect([root.getAttribute('data-texture'), root.getAttribute('data-theme'), root.style.getPropertyValue('--pilot')]).toEqual(['walnut', 'walnut-brass', '#d8b66f']);
  });
});

/** A back end holding themes in memory, like the desktop's theme commands. */
function backEnd() {
  const fake = new FakeShell();
  const themes = new Map<string, Theme>();
  const builtIn = new Set(['midnight', 'classic-kelvane']);
  themes.set('midnight', wholeTheme({ id: 'midnight', name: 'Midnight', dark: true, colors: { accent: '#111111' } }));
  themes.set('classic-kelvane', wholeTheme({ id: 'classic-kelvane', name: 'Classic Kelvane', dark: false, colors: { accent: '#222222' } }));
  themes.set('mine', wholeTheme({ id: 'mine', name: 'Mine', dark: false, colors: { accent: '#ff000080', ink: '#000000' } }));
  let current = 'midnight';
  fake.command('themes_list', () => [...themes.values()].map((t) => ({ ...listEntry(t, builtIn.has(t.id)), vibe: false })));
  fake.command('theme_tokens', () => [
    ['accent', 'highlights'],
    ['ink', 'main text'],
  ]);
  fake.command('theme_current', () => themes.get(current));
  fake.command('theme_get', (a) => {
    const t = themes.get(a.id as string);
    if (!t) throw new Refusal('no such theme');
    return t;
  });
  fake.command('theme_save', (a) => {
    const t = a.theme as Theme;
    themes.set(t.id, t);
    return { theme: t, warnings: [] };
  });
  fake.command('theme_duplicate', (a) => {
    const from = themes.get(a.id as string)!;
    const id = String(a.name).toLowerCase().replace(/[^a-z0-9]+/g, '-');
    const copy = { ...from, id, name: String(a.name) };
    themes.set(id, copy);
    return copy;
  });
  fake.command('theme_set_current', (a) => {
    current = a.id as string;
    return themes.get(current);
  });
  return { fake, themes, current: () => current };
}

describe('the colour scheme editor', () => {
  const choose = async (c: HTMLElement, id: string) => {
    const select = c.querySelector<HTMLSelectElement>('select[aria-label="Colour scheme"]')!;
    await act(async () => {
      select.value = id;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
  };
  const button = (c: HTMLElement, text: string) => [...c.querySelectorAll('button')].find((b) => b.textContent === text)!;
  const theme = () => document.documentElement.getAttribute('data-theme');

  async function open() {
    const be = backEnd();
    const control = { current: null as ColourSchemeEditorControl | null };
    const view = await render(<ColourSchemeEditor shell={be.fake.openWindow('main')} control={control} />);
    await flush();
    return { ...be, view, control, c: view.container };
  }

  it('previews Synthwave without storing it, and OK stores it and makes it current', async () => {
    const { c, control, themes, fake, current, view } = await open();
    await choose(c, 'synthwave');
    expect(theme()).toBe('synthwave');
    expect(document.documentElement.style.getPropertyValue('--accent')).toBe('#6ee7f2');
    expect(themes.has('synthwave')).toBe(false);
    expect(fake.callsOf('theme_get', 'command')).toHaveLength(0);
    expect(c.textContent).toContain('Built-in schemes can’t be changed: Save As makes a copy you can edit.');
    await act(async () => control.current!.commit());
    expect(themes.get('synthwave')!.name).toBe('Synthwave');
    expect(current()).toBe('synthwave');
    await view.unmount();
    expect(theme()).toBe('synthwave');
  });

  it('Cancel after three previews puts back the scheme current at opening', async () => {
    const { c, view, current } = await open();
    await choose(c, 'classic-kelvane');
    await choose(c, 'brownface-tweed');
    await choose(c, 'mine');
    expect(theme()).toBe('mine');
    await view.unmount();
    expect(theme()).toBe('midnight');
    expect(current()).toBe('midnight');
  });

  it('edits an own scheme keeping the alpha pair, and commit saves it and makes it current', async () => {
    const { c, control, themes, current, view } = await open();
    await choose(c, 'mine');
    expect(c.querySelector('option[value="mine"]')!.textContent).toBe('Mine (yours)');
    const field = c.querySelector<HTMLInputElement>('input[aria-label="Colour: highlights"]')!;
    expect(field.value).toBe('#ff0000');
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, '#00ff00');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(document.documentElement.style.getPropertyValue('--accent')).toBe('#00ff0080');
    expect(themes.get('mine')!.colors.accent).toBe('#ff000080');
    await act(async () => control.current!.commit());
    expect(themes.get('mine')!.colors.accent).toBe('#00ff0080');
    expect(current()).toBe('mine');
    await view.unmount();
  });

  it('Save As refuses a taken name in other letter case, and copies a front-end scheme after storing it', async () => {
    const { c, themes, view } = await open();
    await choose(c, 'walnut-brass');
    await act(async () => button(c, 'Save As…').click());
    const name = c.querySelector<HTMLInputElement>('input[aria-label="New scheme name"]')!;
    expect(name.value).toBe('Walnut & Brass copy');
    const typeName = async (text: string) =>
      act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(name, text);
        name.dispatchEvent(new Event('input', { bubbles: true }));
      });
    await typeName('MIDNIGHT');
    await act(async () => button(c, 'Save copy').click());
    expect(c.querySelector('[role="status"]')!.textContent).toBe('There is already a scheme called “MIDNIGHT”.');
    await typeName('Brass mine');
    await act(async () => button(c, 'Save copy').click());
    await flush();
    expect(themes.has('walnut-brass')).toBe(true);
    expect(themes.get('brass-mine')!.colors.accent).toBe('#ddbe7d');
    expect(c.querySelector<HTMLSelectElement>('select[aria-label="Colour scheme"]')!.value).toBe('brass-mine');
    expect(c.querySelector('[role="status"]')!.textContent).toBe('Saved “Brass mine”.');
    await view.unmount();
  });
});
