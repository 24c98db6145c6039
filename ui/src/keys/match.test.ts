import { afterEach, describe, expect, it } from 'vitest';
import { el } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { clashes, clashesOf, clashKind, typingCommandFor } from './clashes';
import { allKeys, expandHelp, firstKey, keyInParentheses, preferredKey, shownKeys } from './display';
import { context, isReservedInDialog, matches, matchGlobal, matchScoped } from './match';
import { KeyStore, KEYS_KEY, type StoredKeys } from './store';
import { press } from './testing/press';

afterEach(() => document.body.replaceChildren());

function keys(value: Partial<StoredKeys> = {}): KeyStore {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify({ set: 'tunvale', custom: {}, ...value }));
  return new KeyStore(storage);
}

/** A page with a tab editor, a button, a text field and the Session view. */
function page(withEditor = true) {
  const parts = {
    editor: el('div', { class: 'tab-scroll', tabindex: '0' }),
    button: el('button', { type: 'button' }, 'Play'),
    slider: el('div', { role: 'slider', tabindex: '0' }),
    menuItem: el('div', { role: 'menuitem', tabindex: '0' }),
    field: el('input', { type: 'text' }),
    checkbox: el('input', { type: 'checkbox' }),
    area: el('textarea'),
    editable: el('div', { contenteditable: 'true' }, el('span', {}, 'lyric')),
    panel: el('div', { class: 'panel' }),
    session: el('div', { class: 'session-view' }, el('div', { class: 'session-slot', tabindex: '0' })),
    lanes: el('div', { class: 'lane-rows-overlay' }),
    practice: el('div', { class: 'practice-mode' }),
    browser: el('div', { class: 'sound-browser' }, el('div', { class: 'row' })),
  };
  document.body.append(...Object.entries(parts).filter(([name]) => withEditor || name !== 'editor').map(([, node]) => node));
  return parts;
}

describe('the context of a press', () => {
  it.each<[string, (p: ReturnType<typeof page>) => EventTarget, boolean, string]>([
    ['a text field', (p) => p.field, true, 'text'],
    ['a text area', (p) => p.area, true, 'text'],
    ['inside an editable element', (p) => p.editable.firstChild!, true, 'text'],
    ['a check box', (p) => p.checkbox, true, 'free'],
    ['a button', (p) => p.button, true, 'free'],
    ['a slider', (p) => p.slider, true, 'free'],
    ['the sound browser', (p) => p.browser.firstChild!, true, 'free'],
    ['the Session view', (p) => p.session.firstChild!, true, 'free'],
    ['the clip-lane overlay', (p) => p.lanes, true, 'free'],
    ['practice mode', (p) => p.practice, true, 'free'],
    ['a panel while a tab editor is on the page', (p) => p.panel, true, 'editor'],
    ['the tab editor', (p) => p.editor, true, 'editor'],
    ['a panel without a tab editor', (p) => p.panel, false, 'free'],
  ])('%s', (_name, target, withEditor, expected) => {
    expect(context(target(page(withEditor)))).toBe(expected);
  });
});

describe('matching', () => {
  it('in the tab editor H types a hammer-on even when the set gives a global command H; elsewhere H runs it', () => {
    const p = page();
    for (const lists of [{ keys: ['H'] }, { free: ['H'] }]) {
      const store = keys({ custom: { tunvale: { 'view.mixer': lists } } });
      const inEditor = press('h', 'KeyH', '', p.editor);
      expect(matchGlobal(inEditor, context(p.editor), store)).toBeNull();
      expect(matchScoped(inEditor, 'tab', store)).toBe('type.fx.h');
      const onButton = press('h', 'KeyH', '', p.panel);
      expect(matchGlobal(onButton, 'free', store)).toEqual({ id: 'view.mixer', free: lists.free !== undefined });
    }
  });

  it('Space clears in the tab editor, works a focused button, and plays or stops elsewhere', () => {
    const p = page();
    const store = keys();
    expect(matchGlobal(press(' ', 'Space', '', p.editor), context(p.editor), store)).toBeNull();
    expect(matchScoped(press(' ', 'Space', '', p.editor), 'tab', store)).toBe('type.clear');
    for (const control of [p.button, p.menuItem, p.slider]) {
      expect(matchGlobal(press(' ', 'Space', '', control), context(control), store)).toBeNull();
    }
    expect(matchGlobal(press(' ', 'Space', '', p.practice), context(p.practice), store)).toEqual({ id: 'play.playStop', free: true });
  });

  it('in the Session Enter launches the slot instead of the free Enter of the Logic set', () => {
    const p = page(false);
    const store = keys({ set: 'logic' });
    const slot = p.session.firstChild!;
    expect(matchGlobal(press('Enter', 'Enter', '', slot), context(slot), store)).toBeNull();
    expect(matchScoped(press('Enter', 'Enter', '', slot), 'session', store)).toBe('session.launch');
    expect(matchGlobal(press('Enter', 'Enter', '', p.panel), context(p.panel), store)).toEqual({ id: 'play.returnToStart', free: true });
  });

  it('in the clip lanes their own keys win over free keys', () => {
    const p = page(false);
    const store = keys({ set: 'reaper', custom: { reaper: { 'play.record': { free: ['S'] } } } });
    expect(matchGlobal(press('s', 'KeyS', '', p.lanes), 'free', store)).toBeNull();
    expect(matchScoped(press('s', 'KeyS', '', p.lanes), 'lanes', store)).toBe('lanes.split');
    expect(matchGlobal(press('s', 'KeyS', '', p.panel), 'free', store)).toEqual({ id: 'play.record', free: true });
  });

  it.each<[string, string, string, string, string | null]>([
    ['Shift+Right moves right (and extends)', 'ArrowRight', 'ArrowRight', 'shift', 'tab.right'],
    ['Shift+PgDn selects all tracks', 'PageDown', 'PageDown', 'shift', 'tab.selectAllTracks'],
    ['PgDn goes to the next track', 'PageDown', 'PageDown', '', 'tab.nextTrack'],
    ['Ctrl+Shift+End goes to the last note', 'End', 'End', 'ctrl shift', 'tab.lastNote'],
    ['Shift+Insert shifts bar lines', 'Insert', 'Insert', 'shift', 'tab.barsRight'],
    ['Shift+X types a muted string', 'X', 'KeyX', 'shift', 'type.muted'],
    ['the keypad 7 types a fret', '7', 'Numpad7', '', 'type.fret.7'],
    ['^ types a bend up', '^', 'Digit6', 'shift', 'type.fx.^'],
    ['Shift+| is a bar line', '|', 'Backslash', 'shift', 'tab.barLine'],
    ['Ctrl+Shift+Space is nothing of the tab', ' ', 'Space', 'ctrl shift', null],
  ])('in the tab editor %s', (_name, key, code, mods, expected) => {
    expect(matchScoped(press(key, code, mods), 'tab', keys())).toBe(expected);
  });

  it('a typing command answers only typed chords', () => {
    const store = keys({ custom: { tunvale: { 'type.muted': { keys: ['Shift+/'] } } } });
    expect(matchScoped(press('?', 'Slash', 'shift'), 'tab', store)).toBeNull();
    expect(matches(press('?', 'Slash', 'shift'), 'type.muted', store)).toBe(false);
    expect(matches(press('x', 'KeyX', ''), 'type.muted', keys())).toBe(true);
  });

  it.each<[string, string, string, string, 'session' | 'lanes', string]>([
    ['digits launch scenes', '3', 'Digit3', '', 'session', 'session.scene.3'],
    ['Ctrl+D duplicates a slot', 'd', 'KeyD', 'ctrl', 'session', 'session.duplicate'],
    ['Backspace removes a clip', 'Backspace', 'Backspace', '', 'session', 'session.delete'],
    ['Ctrl+E splits clips', 'e', 'KeyE', 'ctrl', 'lanes', 'lanes.split'],
    ['Esc lets go of the chosen clips', 'Escape', 'Escape', '', 'lanes', 'lanes.deselect'],
  ])('%s', (_name, key, code, mods, scope, expected) => {
    expect(matchScoped(press(key, code, mods), scope, keys())).toBe(expected);
  });

  it('global keys match before free keys, in table order', () => {
    const store = keys();
    expect(matchGlobal(press('s', 'KeyS', 'ctrl shift'), 'editor', store)).toEqual({ id: 'file.saveAs', free: false });
    expect(matchGlobal(press('+', 'Equal', 'shift'), 'free', store)).toEqual({ id: 'practice.faster', free: true });
    expect(matchGlobal(press('+', 'Equal', 'ctrl shift'), 'editor', store)).toEqual({ id: 'practice.faster', free: false });
    expect(matchGlobal(press('+', 'Equal', 'shift'), 'editor', store)).toBeNull();
    expect(matchGlobal(press('l', 'KeyL', ''), 'text', store)).toBeNull();
  });
});

describe('keys kept from the web view in a dialog', () => {
  it.each<[string, string, string, string, boolean]>([
    ['F5', 'F5', 'F5', '', true],
    ['Shift+F5', 'F5', 'F5', 'shift', true],
    ['F11', 'F11', 'F11', '', true],
    ['Ctrl+Shift+S (named Ctrl+S)', 'S', 'KeyS', 'ctrl shift', true],
    ['Ctrl+Alt+N (named Ctrl+N)', 'n', 'KeyN', 'ctrl alt', true],
    ["Ctrl+'", "'", 'Quote', 'ctrl', true],
    ['Ctrl+P', 'p', 'KeyP', 'ctrl', true],
    ['a global Ctrl+Shift key outside Edit (Ctrl+Shift+K)', 'K', 'KeyK', 'ctrl shift', true],
    ['a global F-key outside Edit (F8)', 'F8', 'F8', '', true],
    ['a global Ctrl+Shift key (Ctrl+Shift+L)', 'L', 'KeyL', 'ctrl shift', true],
    ['Ctrl+A', 'a', 'KeyA', 'ctrl', false],
    ['Ctrl+C (Edit)', 'c', 'KeyC', 'ctrl', false],
    ['Ctrl+G (Edit)', 'g', 'KeyG', 'ctrl', false],
    ['Ctrl+Alt+B (not of the form)', 'b', 'KeyB', 'ctrl alt', false],
    ['F2 (no command)', 'F2', 'F2', '', false],
    ['a letter', 'h', 'KeyH', '', false],
  ])('%s', (_name, key, code, mods, reserved) => {
    expect(isReservedInDialog(press(key, code, mods), keys())).toBe(reserved);
  });
});

describe('clashes', () => {
  const entry = (place: string, typing = false) => ({ id: place, chord: 'K', place: place as never, typing });
  it.each<[string, boolean, string, boolean, string | null]>([
    ['global', false, 'global', false, 'same'],
    ['global', false, 'free', false, 'same'],
    ['global', false, 'tab', false, 'same'],
    ['tab', false, 'tab', false, 'same'],
    ['global', false, 'tab', true, 'kelvane'],
    ['free', false, 'tab', true, 'kelvane'],
    ['tab', true, 'lanes', false, null],
    ['tab', true, 'session', false, null],
    ['global', false, 'lanes', false, 'narrower'],
    ['session', false, 'global', false, 'narrower'],
    ['free', false, 'lanes', false, 'narrower'],
    ['free', false, 'session', false, 'narrower'],
    ['tab', false, 'lanes', false, null],
    ['lanes', false, 'session', false, null],
    ['free', false, 'tab', false, null],
  ])('%s (typing %s) with %s (typing %s): %s', (a, at, b, bt, kind) => {
    expect(clashKind(entry(a, at), entry(b, bt))).toBe(kind);
  });

  it('lists the clashes of the defaults and of an override', () => {
    const store = keys({ custom: { tunvale: { 'view.mixer': { keys: ['Ctrl+S', 'H'] } } } });
    const list = clashes(store.effectiveKeys());
    expect(list).toContainEqual({ chord: 'Ctrl+E', a: 'insert.repeatOpen', b: 'lanes.split', kind: 'narrower' });
    expect(list).toContainEqual({ chord: 'Space', a: 'play.playStop', b: 'type.clear', kind: 'kelvane' });
    expect(clashesOf('view.mixer', list)).toEqual([
      { chord: 'Ctrl+S', other: 'file.save', kind: 'same' },
      { chord: 'H', other: 'type.fx.h', kind: 'kelvane' },
    ]);
    expect(list.filter((c) => c.chord === '1')).toEqual([]);
    expect(typingCommandFor(store.effectiveKeys(), 'Shift+H')).toBe('type.fx.h');
    expect(typingCommandFor(store.effectiveKeys(), 'Q')).toBeNull();
  });
});

describe('display texts', () => {
  it.each<[string, string, string, string, string, string, string]>([
    ['tunvale', 'play.playStop', 'Ctrl+Shift+Space', 'Space · Ctrl+Shift+Space in the tab', ' (Space · Ctrl+Shift+Space in the tab)', 'Space · Ctrl+Shift+Space in the tab', 'Space'],
    ['tunvale', 'practice.faster', 'Ctrl+Shift+=', '= · Ctrl+Shift+= in the tab', ' (= · Ctrl+Shift+= in the tab)', '= · + · Num+ · Ctrl+Shift+= in the tab · Ctrl+Shift+Num+ in the tab', '='],
    ['tunvale', 'file.save', 'Ctrl+S', 'Ctrl+S', ' (Ctrl+S)', 'Ctrl+S', 'Ctrl+S'],
    ['tunvale', 'edit.redo', 'Ctrl+Y', 'Ctrl+Y', ' (Ctrl+Y)', 'Ctrl+Y · Ctrl+Shift+Z', 'Ctrl+Y'],
    ['tunvale', 'play.record', '', '', '', '', ''],
    ['logic', 'play.record', 'R', 'R', ' (R)', 'R', 'R'],
  ])('%s: %s', (set, id, first, shown, parens, all, preferred) => {
    const store = keys({ set });
    expect([firstKey(id, store), shownKeys(id, store), keyInParentheses(id, store), allKeys(id, store), preferredKey(id, store)]).toEqual([first, shown, parens, all, preferred]);
  });

  it.each([
    ['Press {play.playStop} to play.', 'Press Space to play.'],
    ['Loop a section ({practice.loop}).', 'Loop a section (L · Ctrl+Shift+L in the tab).'],
    ['Save({file.save}) now', 'Save(Ctrl+S) now'],
    ['Record ({play.record}).', 'Record.'],
    ['Record({play.record}).', 'Record.'],
    ['Record with {play.record}.', 'Record with a key you choose.'],
    ['{no.such} and ({no.such}) stay', '{no.such} and ({no.such}) stay'],
    ['{Play.all} is no placeholder', '{Play.all} is no placeholder'],
    ['Two: {file.save}, {file.open}', 'Two: Ctrl+S, Ctrl+O'],
  ])('%j', (text, expected) => {
    expect(expandHelp(text, keys())).toBe(expected);
  });
});
