import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { flush, render } from '../testing/render';
import { paletteState } from '../testing/palette';
import { MemoryStorage } from '../testing/storage';
import { CommandPalette } from './CommandPalette';
import { answer, ESC_REFUSAL, planAdd, planRemove, workingFrom, effectiveOf, type Working } from './editor';
import { KeySetEditor, type KeySetEditorControl } from './KeySetEditor';
import { paletteEntries, type PaletteEntry, type PaletteState } from './palette';
import { searchPalette } from './search';
import { KeyStore, KEYS_KEY } from './store';

afterEach(() => document.body.replaceChildren());

function store(set = 'tunvale', custom: object = {}): KeyStore {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify({ set, custom }));
  return new KeyStore(storage);
}

const state = (fields: Partial<PaletteState> = {}): PaletteState => paletteState({ sections: [{ name: 'Intro' }, { name: 'Chorus' }], ...fields });

const entry = (id: string, label: string, words = '', disabled = false): PaletteEntry => ({ id, label, words, keys: '', disabled, run: () => {} });

describe('the palette search', () => {
  const entries = paletteEntries(state(), () => {}, store());
  const labels = (query: string, list: readonly PaletteEntry[] = entries) => searchPalette(list, query).map((e) => e.label);

  it('finds "Loop Chorus" for "loop ch" but not the loop at the cursor, since "ch" is too short to match inside a word', () => {
    const found = labels('loop ch');
    expect(found).toContain('Loop Chorus');
    expect(found).not.toContain('Loop the section at the cursor');
    expect(found).not.toContain('Loop Intro');
  });

  it.each([
    ['two letters match token starts only', 'xy', ['a', 'c'], [entry('a', 'Xylophone'), entry('b', 'Proxy'), entry('c', 'Tune', 'xylo'), entry('d', 'Taxyard')]],
    ['three letters match inside the text', 'oxy', ['b'], [entry('a', 'Xylophone'), entry('b', 'Proxy')]],
    ['every word must match', 'loop zz', [], [entry('a', 'Loop the section')]],
    ['"%" joins a token', '100%', ['a'], [entry('a', 'Speed back to 100%'), entry('b', 'Speed 100 times')]],
    // Label starting with the word, then a label word starting with it, then the search words; ties in list order.
    ['the order', 'mix', ['c', 'b', 'd', 'a'], [entry('a', 'Volume', 'mixdown'), entry('b', 'Show the mixer'), entry('c', 'Mixer'), entry('d', 'Open mixes')]],
  ])('%s', (_name, query, ids, list) => {
    expect(searchPalette(list, query).map((e) => e.id)).toEqual(ids);
  });

  it('shows 12 at most and keeps every entry in order without words', () => {
    const many = Array.from({ length: 20 }, (_, i) => entry(`e${i}`, `Entry ${i}`));
    expect(searchPalette(many, '  ').map((e) => e.id)).toEqual(many.slice(0, 12).map((e) => e.id));
    expect(searchPalette(many, 'entry')).toHaveLength(12);
  });
});

describe('the command palette', () => {
  const input = (c: HTMLElement) => c.querySelector<HTMLInputElement>('input[role="combobox"]')!;
  const type = async (field: HTMLInputElement, text: string) => {
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  const key = async (target: HTMLElement, k: string) => {
    await act(async () => {
      target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    });
  };

  it('runs the chosen entry after closing, moves the choice without wrapping and returns it to the first when the text changes', async () => {
    const log: string[] = [];
    const list = [
      { ...entry('a', 'Metronome on'), run: () => log.push('ran a') },
      { ...entry('b', 'Metro map'), run: () => log.push('ran b') },
      { ...entry('c', 'Mixer'), run: () => log.push('ran c') },
    ];
    const view = await render(<CommandPalette entries={list} onClose={() => log.push('closed')} />);
    const field = input(view.container);
    expect(document.activeElement).toBe(field);
    await key(field, 'ArrowDown');
    await key(field, 'ArrowDown');
    await key(field, 'ArrowDown');
    expect(view.container.querySelector('[aria-selected="true"]')!.textContent).toContain('Mixer');
    await type(field, 'metro');
    expect(view.container.querySelector('[aria-selected="true"]')!.textContent).toContain('Metronome on');
    await key(field, 'ArrowUp');
    await key(field, 'ArrowDown');
    await key(field, 'Enter');
    expect(log).toEqual(['closed', 'ran b']);
    await view.unmount();
  });

  it('lists disabled entries but does not run them, and says when nothing matches', async () => {
    const log: string[] = [];
    const view = await render(<CommandPalette entries={[{ ...entry('a', 'Save', '', true), run: () => log.push('ran') }]} onClose={() => log.push('closed')} />);
    const field = input(view.container);
    await key(field, 'Enter');
    expect(log).toEqual([]);
    expect(view.container.querySelector('[role="option"]')!.getAttribute('aria-disabled')).toBe('true');
    await type(field, 'zzz');
    expect(view.container.textContent).toContain('No command matches "zzz".');
    await key(field, 'Escape');
    expect(log).toEqual(['closed']);
    await view.unmount();
  });
});

describe('the key-set editor rules', () => {
  const keysOf = (w: Working, id: string) => effectiveOf(w, 'tunvale').get(id)!;

  it('puts Ctrl+M given to the free list into the Keys list', () => {
    const r = planAdd(workingFrom(store()), 'tunvale', 'view.routing', 'free', 'Ctrl+M');
    expect(r.kind).toBe('done');
    const w = (r as { working: Working }).working;
    expect(keysOf(w, 'view.routing')).toEqual({ keys: ['Ctrl+M'], free: [] });
  });

  it('asks before taking H from the hammer-on, and "Keep Kelvane\'s key" changes nothing', () => {
    const before = workingFrom(store());
    const r = planAdd(before, 'tunvale', 'view.routing', 'keys', 'H');
    expect(r.kind).toBe('question');
    const q = (r as { question: Parameters<typeof answer>[2] }).question;
    expect(q.text).toBe("H types Hammer on in the tab editor: it is one of Kelvane's typing keys. Give it to Routing instead? It will stop typing Hammer on.");
    expect([q.yes, q.no]).toEqual(['Give H to Routing', "Keep Kelvane's key"]);
    expect(answer(before, 'tunvale', q, false)).toBe(before);
    const given = answer(before, 'tunvale', q, true);
    expect(keysOf(given, 'view.routing').keys).toEqual(['H']);
    expect(keysOf(given, 'type.fx.h').keys).toEqual(['Shift+H']);
  });

  it('asks about adding to a typing command and about taking its key, word for word', () => {
    const w = workingFrom(store());
    const add = planAdd(w, 'tunvale', 'type.fx.h', 'keys', 'J');
    expect(add.kind === 'question' && [add.question.text, add.question.yes]).toEqual(["Hammer on is one of Kelvane's typing keys. Add J to it?", "Change Kelvane's key"]);
    const take = planRemove(w, 'tunvale', 'type.fx.h', 'keys', 'H');
    expect(take.kind === 'question' && [take.question.text, take.question.yes]).toEqual(["H is Kelvane's key for Hammer on. Take it away? It will stop typing that in the tab editor.", 'Take H away']);
    expect(keysOf(answer(w, 'tunvale', take.kind === 'question' ? take.question : (null as never), true), 'type.fx.h').keys).toEqual(['Shift+H']);
  });

  it('refuses Esc, ignores a key already there, and adding the default back removes the override', () => {
    const w = workingFrom(store());
    expect(planAdd(w, 'tunvale', 'view.mixer', 'keys', 'Esc')).toEqual({ kind: 'error', text: ESC_REFUSAL });
    expect(planAdd(w, 'tunvale', 'view.mixer', 'keys', 'Ctrl+Alt+X').kind).toBe('nothing');
    const removed = planRemove(w, 'tunvale', 'view.mixer', 'keys', 'Ctrl+Alt+X');
    const without = (removed as { working: Working }).working;
    expect(without.tunvale!['view.mixer']).toEqual({ keys: [] });
    const back = planAdd(without, 'tunvale', 'view.mixer', 'keys', 'Ctrl+Alt+X');
    expect((back as { working: Working }).working.tunvale).toEqual({});
  });
});

describe('the key-set editor', () => {
  const press = async (target: Element, init: KeyboardEventInit) => {
    await act(async () => {
      target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    });
  };
  const click = async (el: Element) => {
    await act(async () => {
      (el as HTMLElement).click();
    });
  };

  it('records a key (a modifier alone is ignored), marks the row changed, writes only on commit and chooses the set', async () => {
    const keys = store();
    const control = { current: null as KeySetEditorControl | null };
    const view = await render(<KeySetEditor keys={keys} control={control} />);
    const add = view.container.querySelector('button[aria-label="Add a key for Routing"]')!;
    await click(add);
    expect(add.textContent).toBe('Press a key…');
    const outside: string[] = [];
    document.addEventListener('keydown', () => outside.push('left'));
    await press(add, { key: 'Control', code: 'ControlLeft', ctrlKey: true });
    expect(add.textContent).toBe('Press a key…');
    await press(add, { key: 'F9', code: 'F9' });
    expect(outside).toEqual([]);
    const row = view.container.querySelector('tr[data-command="view.routing"]')!;
    expect(row.className).toContain('changed');
    expect(row.textContent).toContain('F9');
    expect(view.container.querySelector('[aria-label="Clashes"]')!.textContent).toContain(' 1 of your own change.');
    expect(keys.keysOf('view.routing').keys).toEqual([]);
    const select = view.container.querySelector<HTMLSelectElement>('select[aria-label="Key set"]')!;
    await act(async () => {
      select.value = 'logic';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(control.current!.commit()).toBe('logic');
    expect(keys.currentSet()).toBe('logic');
    expect(keys.overrides('tunvale')).toEqual({ 'view.routing': { keys: ['F9'] } });
    await view.unmount();
  });

  it('shows the clash of a shared key, cancels recording on Escape and lists the keys that cannot be changed', async () => {
    const view = await render(<KeySetEditor keys={store('tunvale', { tunvale: { 'view.routing': { keys: ['Ctrl+Alt+X'] } } })} />);
    const status = view.container.querySelector('[aria-label="Clashes"]')!;
    expect(status.textContent).toBe('1 clash: two shortcuts share a key in the same place, so only the first one listed can work. They are marked below. 1 of your own change.');
    const row = view.container.querySelector('tr[data-command="view.routing"]')!;
    expect(row.className).toBe('keys-row clash changed');
    expect(row.textContent).toContain('Clash: Ctrl+Alt+X is also Show or hide the mixer. Only the first one listed works: change one of them.');
    const add = view.container.querySelector('button[aria-label="Add a key for Show or hide the mixer"]')!;
    await click(add);
    await press(add, { key: 'Escape', code: 'Escape' });
    expect(add.textContent).toBe('Add key');
    expect(view.container.textContent).toContain("Keys that can't be changed");
    await click(view.container.querySelector('button[aria-label="Routing: back to the set\'s key"]')!);
    expect(status.textContent).toBe('No clashes.');
    await flush();
    await view.unmount();
  });
});
