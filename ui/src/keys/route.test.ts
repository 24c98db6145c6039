import { afterEach, describe, expect, it } from 'vitest';
import { el } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { routeKey, type RouteContext } from './route';
import { KeyStore, KEYS_KEY } from './store';
import { press } from './testing/press';

afterEach(() => document.body.replaceChildren());

function page() {
  const parts = {
    editor: el('div', { class: 'tab-scroll', tabindex: '0' }),
    button: el('button', { type: 'button' }, 'Go'),
    field: el('input', { type: 'text' }),
    panel: el('div', { class: 'panel' }),
    practice: el('div', { class: 'practice-mode' }),
  };
  document.body.append(...Object.values(parts));
  return parts;
}

/** A studio root view that records what the routing asks of it. */
function view(fields: Partial<RouteContext> = {}, acts: (id: string) => boolean = () => true) {
  const calls: string[] = [];
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify({ set: 'tunvale' }));
  const ctx: RouteContext = {
    role: 'main',
    keys: new KeyStore(storage),
    studioShown: true,
    dialogOpen: false,
    openMenu: null,
    overlayOpen: false,
    goToBarOrShortcutsOpen: false,
    busy: false,
    changingDocument: false,
    hasSong: true,
    scoreInView: true,
    cursorOnTextLine: false,
    run: (id) => {
      calls.push(`run ${id}`);
      return acts(id);
    },
    runMenuAction: (id) => {
      calls.push(`menu ${id}`);
      return true;
    },
    escape: () => calls.push('escape'),
    toggleMenu: (title) => calls.push(`toggle ${title}`),
    openRecent: (index) => calls.push(`recent ${index}`),
    moveInMenu: (step) => calls.push(`item ${step}`),
    switchMenu: (step) => calls.push(`menu-step ${step}`),
    focusOpensSubmenu: () => false,
    focusInSubmenu: () => false,
    stopPlayback: () => calls.push('stop'),
    typeOnTextLine: () => false,
    typeKey: (typed) => calls.push(`type ${typed}`),
    move: (movement, extend) => calls.push(`move ${movement}${extend ? ' extending' : ''}`),
    ...fields,
  };
  return { ctx, calls };
}

type Target = keyof ReturnType<typeof page>;

/** Routes one press through both phases as the main window does; gives the calls and whether it was taken. */
function route(key: string, code: string, mods: string, where: Target, fields: Partial<RouteContext> = {}, acts?: (id: string) => boolean) {
  const p = page();
  const { ctx, calls } = view(fields, acts);
  const event = press(key, code, mods, p[where]);
  const first = routeKey(event, ctx, 'capture');
  const second = first.consumed ? first : routeKey(event, ctx, 'bubble');
  return { calls, consumed: second.consumed, prevented: event.defaultPrevented };
}

describe('routing a key press', () => {
  it.each<[string, string, string, string, Target, Partial<RouteContext>, string[], boolean]>([
    // 1. practice keys, main window only
    ['Space in practice mode plays or stops', ' ', 'Space', '', 'practice', {}, ['run play.playStop'], true],
    ['Space on a panel beside the editor clears', ' ', 'Space', '', 'panel', {}, ['type clear'], true],
    ['a free key of a set runs from the practice handler', 'x', 'KeyX', '', 'button', {}, ['run view.mixer'], true],
    ['a held Space does not repeat', ' ', 'Space', 'repeat', 'button', {}, [], false],
    ['a held free minus slows down again', '-', 'Minus', 'repeat', 'button', {}, ['run practice.slower'], true],
    ['Ctrl+Shift+L loops in the editor too', 'L', 'KeyL', 'ctrl shift', 'editor', {}, ['run practice.loop'], true],
    ['practice keys do nothing with a dialog open (but are kept from the web view)', 'L', 'KeyL', 'ctrl shift', 'editor', { dialogOpen: true }, [], true],
    ['practice keys do nothing with a menu open', 'L', 'KeyL', 'ctrl shift', 'editor', { openMenu: 'View' }, [], false],
    ['the score window runs practice commands as any other', 'L', 'KeyL', 'ctrl shift', 'editor', { role: 'arrangement' }, ['run practice.loop'], true],
    ['free keys do nothing in the score window', 'l', 'KeyL', '', 'button', { role: 'arrangement' }, [], false],
    // 2. the studio shown, Escape
    ['nothing while another destination is shown', 's', 'KeyS', 'ctrl', 'editor', { studioShown: false }, [], false],
    ['Escape lets go of everything', 'Escape', 'Escape', '', 'editor', {}, ['escape'], true],
    // 3.–5. menus
    ['Alt+V opens the View menu', 'v', 'KeyV', 'alt', 'editor', {}, ['toggle View'], true],
    ['Alt+P opens Playback', 'p', 'KeyP', 'alt', 'panel', {}, ['toggle Playback'], true],
    ['Alt+letters do nothing in the mixer window', 'f', 'KeyF', 'alt', 'editor', { role: 'mixer' }, [], false],
    ['Alt+letters do nothing with a dialog open', 'f', 'KeyF', 'alt', 'editor', { dialogOpen: true }, [], false],
    ['a digit with the File menu open opens that recent song', '3', 'Digit3', '', 'editor', { openMenu: 'File' }, ['recent 2'], true],
    ['0 is the tenth', '0', 'Digit0', '', 'editor', { openMenu: 'File' }, ['recent 9'], true],
    ['Down moves through the open menu', 'ArrowDown', 'ArrowDown', '', 'editor', { openMenu: 'Edit' }, ['item 1'], true],
    ['Left goes to the previous menu', 'ArrowLeft', 'ArrowLeft', '', 'editor', { openMenu: 'Edit' }, ['menu-step -1'], true],
    ['Right on a submenu item is left to it', 'ArrowRight', 'ArrowRight', '', 'editor', { openMenu: 'Edit', focusOpensSubmenu: () => true }, [], false],
    // 6. views that keep the keys
    ['nothing while the palette is open', 's', 'KeyS', 'ctrl', 'editor', { overlayOpen: true }, [], false],
    // 8. dialogs
    ['F1 opens help over a dialog', 'F1', 'F1', '', 'editor', { dialogOpen: true }, ['run help.topics'], true],
    ['F8 stops over a dialog', 'F8', 'F8', '', 'editor', { dialogOpen: true }, ['stop'], true],
    ['Ctrl+S over a dialog is only kept from the web view', 's', 'KeyS', 'ctrl', 'editor', { dialogOpen: true }, [], true],
    ['Ctrl+Shift+K finds no command over a dialog', 'K', 'KeyK', 'ctrl shift', 'editor', { dialogOpen: true }, [], true],
    // 9. families that run at once
    ['Ctrl+S saves', 's', 'KeyS', 'ctrl', 'editor', {}, ['run file.save'], true],
    ['Ctrl+S saves from a text field too', 's', 'KeyS', 'ctrl', 'field', {}, ['run file.save'], true],
    ['Ctrl+Alt+B is not taken from a text field', 'b', 'KeyB', 'ctrl alt', 'field', {}, [], false],
    ['Ctrl+Alt+B shows the browser', 'b', 'KeyB', 'ctrl alt', 'editor', {}, ['run view.browser'], true],
    ['a grid key waits while the cursor is on a text line', '1', 'Digit1', 'ctrl', 'editor', { cursorOnTextLine: true }, ['run grid.narrower'], true],
    ['zoom runs last', '=', 'Equal', 'ctrl', 'editor', {}, ['run view.zoomIn'], true],
    // Tab
    ['Tab in the editor goes to the next track', 'Tab', 'Tab', '', 'editor', {}, ['move nextTrack'], true],
    ['Tab away from the editor switches the main view', 'Tab', 'Tab', '', 'panel', {}, ['run view.switchMain'], true],
    ['Tab on a button moves the focus', 'Tab', 'Tab', '', 'button', {}, [], false],
    ['Tab with a menu open matches nothing', 'Tab', 'Tab', '', 'panel', { openMenu: 'File' }, [], false],
    ['Ctrl+Tab switches the main view in the editor', 'Tab', 'Tab', 'ctrl', 'editor', {}, ['run view.switchMain'], true],
    // 10. edit keys
    ['Ctrl+C copies', 'c', 'KeyC', 'ctrl', 'editor', {}, ['run edit.copy'], true],
    ['Ctrl+C in a text field is the field’s', 'c', 'KeyC', 'ctrl', 'field', {}, [], false],
    ['Ctrl+Z does nothing while busy', 'z', 'KeyZ', 'ctrl', 'editor', { busy: true }, [], false],
    ['Ctrl+Y does nothing while the document changes', 'y', 'KeyY', 'ctrl', 'editor', { changingDocument: true }, [], false],
    ['nothing past the go-to-bar dialog', '5', 'Digit5', '', 'editor', { goToBarOrShortcutsOpen: true }, [], false],
    // 11. the editor
    ['Ctrl+L opens Title & Comments', 'l', 'KeyL', 'ctrl', 'editor', {}, ['menu song.title'], true],
    ['a bar line key inserts a bar line', '|', 'Backslash', 'shift', 'editor', {}, ['menu tab.barLine'], true],
    ['a Song key without a song runs the command', 'l', 'KeyL', 'ctrl', 'editor', { hasSong: false }, ['run song.title'], true],
    ['a digit types a fret', '7', 'Digit7', '', 'editor', {}, ['type 7'], true],
    ['H types a hammer-on', 'h', 'KeyH', '', 'editor', {}, ['type h'], true],
    ['Shift+X types a muted string', 'X', 'KeyX', 'shift', 'editor', {}, ['type x'], true],
    ['Space clears in the editor', ' ', 'Space', '', 'editor', {}, ['type clear'], true],
    ['typing keys need the score in this window', '7', 'Digit7', '', 'editor', { scoreInView: false }, [], false],
    ['Shift+Right moves and extends', 'ArrowRight', 'ArrowRight', 'shift', 'editor', {}, ['move nextSpace extending'], true],
    ['Ctrl+End goes to the last note', 'End', 'End', 'ctrl', 'editor', {}, ['move lastNote'], true],
    ['movement keys on a button are the button’s', 'ArrowLeft', 'ArrowLeft', '', 'button', {}, [], false],
    ['? shows the Info view', '?', 'Slash', 'shift', 'editor', {}, ['run view.info'], true],
  ])('%s', (_name, key, code, mods, where, fields, calls, consumed) => {
    const storageSet = _name.includes('free key of a set') ? 'logic' : null;
    const fieldsWithSet = storageSet ? { ...fields, keys: logicKeys() } : fields;
    const result = route(key, code, mods, where, fieldsWithSet);
    expect(result.calls).toEqual(calls);
    expect(result.consumed).toBe(consumed);
    expect(result.prevented).toBe(consumed && !calls.includes('escape'));
  });

  it('a command that did not act is not run twice and leaves the press', () => {
    const result = route('s', 'KeyS', 'ctrl', 'editor', {}, () => false);
    expect(result).toEqual({ calls: ['run file.save'], consumed: false, prevented: false });
  });

  it('Tab is taken even when its command did not act', () => {
    expect(route('Tab', 'Tab', '', 'panel', {}, () => false).consumed).toBe(true);
  });

  it('text-line typing comes before the typing keys', () => {
    const result = route('7', 'Digit7', '', 'editor', { typeOnTextLine: () => true });
    expect(result.calls).toEqual([]);
    expect(result.consumed).toBe(true);
  });
});

function logicKeys(): KeyStore {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, JSON.stringify({ set: 'logic' }));
  return new KeyStore(storage);
}
