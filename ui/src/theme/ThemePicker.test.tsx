import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { frontEndScheme } from './schemes';
import { listEntry, wholeTheme } from './testing/themes';
import { ThemePicker, exportFileName, pickerEntries } from './ThemePicker';

afterEach(() => {
  document.body.replaceChildren();
  document.documentElement.removeAttribute('style');
  document.documentElement.removeAttribute('data-theme');
});

const theme = (id: string, name: string) => wholeTheme({ id, name, colors: { editor: '#101010', accent: '#ff8800' } });

/** A back end that keeps its stored themes and a current one. */
function backEnd(fake: FakeShell, stored: Array<ReturnType<typeof theme>> = [theme('studio-dark', 'Studio Dark'), theme('blackface-65', 'Blackface ’65')]) {
  const list = [...stored];
  let current = list[0]!;
  fake
    .command('theme_current', () => current)
    .command('themes_list', () => list.map((t) => listEntry(t)))
    .command('theme_save', (a) => {
      const saved = a.theme as ReturnType<typeof theme>;
      list.push(saved);
      return { theme: saved, warnings: ['Ink and panel are close', 'Muted text is faint'] };
    })
    .command('theme_set_current', (a) => {
      const found = list.find((t) => t.id === a.id);
      if (!found) throw new Refusal(`There is no theme ${String(a.id)}.`);
      current = found;
      return found;
    })
    .command('theme_import', () => {
      const imported = theme('rock-pop-live', 'Rock/Pop: Live');
      list.push(imported);
      return { theme: imported, warnings: ['Playhead is hard to see'] };
    })
    .command('theme_export', () => null);
  return list;
}

const picker = (root: HTMLElement) => ({
  select: root.querySelector<HTMLSelectElement>('select[aria-label="Theme"]')!,
  buttons: [...root.querySelectorAll<HTMLButtonElement>('button.theme-file')],
  message: () => root.querySelector('.theme-message')?.textContent ?? '',
});

async function choose(select: HTMLSelectElement, id: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, id);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush(200);
}

describe('the theme picker', () => {
  it('lists the six themes in order, then the current one when it is none of them', () => {
    const six = ['studio-dark', 'blackface-65', 'sherbet-fade', 'synthwave', 'brownface-tweed', 'walnut-brass'];
    expect(pickerEntries({ id: 'synthwave', name: 'Synthwave' }).map((t) => t.id)).toEqual(six);
    expect(pickerEntries({ id: 'mine', name: 'Mine' }).map((t) => t.id)).toEqual([...six, 'mine']);
    expect(pickerEntries({ id: 'studio-dark', name: 'x' })[1]!.name).toBe('Blackface ’65');
  });

  it.each([
    ['Rock/Pop: Live', 'RockPop Live.json'],
    ['a\\b*c?d"e<f>g|h', 'abcdefgh.json'],
    ['Walnut & Brass', 'Walnut & Brass.json'],
  ])('proposes %s as %s', (name, file) => expect(exportFileName(name)).toBe(file));

  it('starts as Studio Dark, busy until theme_current answers, then shows and reports it', async () => {
    const fake = new FakeShell();
    let answer: (value: unknown) => void = () => {};
    fake.command('theme_current', () => new Promise((resolve) => (answer = resolve)));
    const names: string[] = [];
    const view = await render(<ThemePicker shell={fake.openWindow('main')} onName={(n) => names.push(n)} />);
    const { select, buttons } = picker(view.container);
    expect(select.value).toBe('studio-dark');
    expect([select.disabled, ...buttons.map((b) => b.disabled)]).toEqual([true, true, true]);
    await act(async () => answer(theme('midnight', 'Midnight')));
    await flush(200);
    expect([select.disabled, ...buttons.map((b) => b.disabled)]).toEqual([false, false, false]);
    expect(select.value).toBe('midnight');
    expect([...select.options].map((o) => o.textContent).at(-1)).toBe('Midnight');
    expect(document.documentElement.getAttribute('data-theme')).toBe('midnight');
    expect(names.at(-1)).toBe('Midnight');
    await view.unmount();
  });

  it('stores a front-end theme once, then switches to it without storing; busy disables all while it runs', async () => {
    const fake = new FakeShell();
    backEnd(fake);
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const names: string[] = [];
    const view = await render(<ThemePicker shell={fake.openWindow('main')} onName={(n) => names.push(n)} />);
    await flush(200);
    const { select, buttons, message } = picker(view.container);
    // The first switch waits inside theme_save: everything is disabled meanwhile.
    const plain = fake.command.bind(fake);
    let saving = 0;
    plain('theme_save', async (a) => {
      saving++;
      await held;
      return { theme: a.theme, warnings: ['Ink and panel are close', 'Muted text is faint'] };
    });
    plain('themes_list', () => (saving > 0 ? [listEntry(theme('studio-dark', 'Studio Dark')), listEntry(frontEndScheme('synthwave')!)] : [listEntry(theme('studio-dark', 'Studio Dark'))]));
    plain('theme_set_current', (a) => (a.id === 'synthwave' ? frontEndScheme('synthwave') : theme('studio-dark', 'Studio Dark')));
    await choose(select, 'synthwave');
    expect([select.disabled, ...buttons.map((b) => b.disabled)]).toEqual([true, true, true]);
    await act(async () => release());
    await flush(200);
    expect(fake.callsOf('theme_save', 'command').map((c) => (c.args.theme as { id: string }).id)).toEqual(['synthwave']);
    expect((fake.callsOf('theme_save', 'command')[0]!.args.theme as { author: string }).author).toBe('Tunvale');
    expect(message()).toBe('Ink and panel are close · Muted text is faint');
    expect(document.documentElement.getAttribute('data-theme')).toBe('synthwave');
    expect(names.at(-1)).toBe('Synthwave');

    await choose(select, 'studio-dark');
    await choose(select, 'synthwave');
    expect(fake.callsOf('theme_save', 'command')).toHaveLength(1);
    expect(fake.callsOf('theme_set_current', 'command').map((c) => c.args.id)).toEqual(['synthwave', 'studio-dark', 'synthwave']);
    expect(message()).toBe('');
    await view.unmount();
  });

  it('shows a failed switch and leaves the theme as it was', async () => {
    const fake = new FakeShell();
    backEnd(fake);
    fake.command('theme_set_current', () => {
      throw new Refusal('The theme file is damaged.');
    });
    const view = await render(<ThemePicker shell={fake.openWindow('main')} />);
    await flush(200);
    const { select, message } = picker(view.container);
    await choose(select, 'blackface-65');
    expect(message()).toBe('Theme could not be changed: The theme file is damaged.');
    expect(select.value).toBe('studio-dark');
    expect(select.disabled).toBe(false);
    await view.unmount();
  });

  it('imports a seventh theme, lists it selected, and exports it under a cleaned name', async () => {
    const fake = new FakeShell();
    backEnd(fake);
    fake.answerDialogs('/home/me/shared.json', '/home/me/RockPop Live.json');
    const view = await render(<ThemePicker shell={fake.openWindow('main')} />);
    await flush(200);
    const { select, buttons, message } = picker(view.container);
    await act(async () => buttons[0]!.click());
    await flush(200);
    const open = fake.callsOf('dialog.open')[0]!.args;
    expect(open).toMatchObject({ title: 'Import theme', filters: [{ name: 'Tunvale theme', extensions: ['json'] }] });
    expect(fake.callsOf('theme_import', 'command')[0]!.args).toEqual({ path: '/home/me/shared.json' });
    expect(select.options).toHaveLength(7);
    expect(select.value).toBe('rock-pop-live');
    expect(select.selectedOptions[0]!.textContent).toBe('Rock/Pop: Live');
    expect(message()).toBe('Imported Rock/Pop: Live. · Playhead is hard to see');

    await act(async () => buttons[1]!.click());
    await flush(200);
    expect(fake.callsOf('dialog.save')[0]!.args).toMatchObject({ title: 'Export theme', defaultPath: 'RockPop Live.json', filters: [{ name: 'Tunvale theme' }] });
    expect(fake.callsOf('theme_export', 'command')[0]!.args).toEqual({ id: 'rock-pop-live', path: '/home/me/RockPop Live.json' });
    expect(message()).toBe('Exported Rock/Pop: Live to /home/me/RockPop Live.json.');
    await view.unmount();
  });

  it('a cancelled dialog leaves the message empty and the theme unchanged', async () => {
    const fake = new FakeShell();
    backEnd(fake);
    fake.answerDialogs(null, null);
    const view = await render(<ThemePicker shell={fake.openWindow('main')} />);
    await flush(200);
    const { select, buttons, message } = picker(view.container);
    await choose(select, 'blackface-65');
    expect(message()).toBe('');
    fake.command('theme_set_current', () => {
      throw new Refusal('no');
    });
    await choose(select, 'studio-dark');
    expect(message()).not.toBe('');
    for (const b of buttons) {
      await act(async () => b.click());
      await flush(200);
      expect(message()).toBe('');
    }
    expect(select.value).toBe('blackface-65');
    expect(fake.callsOf('theme_import', 'command')).toHaveLength(0);
    expect(fake.callsOf('theme_export', 'command')).toHaveLength(0);
    await view.unmount();
  });

  it('follows a theme put on elsewhere (ortle-theme with a document) and reports its name', async () => {
    const fake = new FakeShell();
    backEnd(fake);
    const names: string[] = [];
    const view = await render(<ThemePicker shell={fake.openWindow('main')} onName={(n) => names.push(n)} />);
    await flush(200);
    await act(async () => {
      window.dispatchEvent(new CustomEvent('ortle-theme', { detail: theme('after-hours', 'After Hours') }));
    });
    const { select } = picker(view.container);
    expect(select.value).toBe('after-hours');
    expect(names.at(-1)).toBe('After Hours');
    // An announcement without a document changes nothing.
    await act(async () => {
      window.dispatchEvent(new CustomEvent('ortle-theme', { detail: null }));
    });
    expect(select.value).toBe('after-hours');
    await view.unmount();
  });
});
