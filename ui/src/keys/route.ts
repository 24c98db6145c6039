// The order in which the studio root view hands a key press on: the practice keys first (main
// window, capture phase), then Escape, the menu keys, dialogs, the command families that run at
// once, the edit keys, and finally the tab editor's text lines, menu actions, typing keys,
// remaining commands and movement keys. The view gives what it knows and what it does through a
// RouteContext; routeKey decides.

import type { StudioRole } from '../shell/windows';
import type { KeyPress } from './chords';
import { context, inTextEntry, isReservedInDialog, matchGlobal, matchScoped, onControl, onFocusableControl, elementOf, TAB_EDITOR, type GlobalMatch } from './match';
import { keyStore, type KeyStore } from './store';
import { commandById, movementOf, typedKeyOf, type Movement } from './table';

export type { StudioRole };

export const MENU_TITLES = ['File', 'Edit', 'View', 'Song', 'Insert', 'Playback', 'Tools', 'Help'] as const;
export type MenuTitle = (typeof MENU_TITLES)[number];

/** The commands the practice keys run (with any free key), in the main window's capture phase. */
export const PRACTICE_COMMANDS: ReadonlySet<string> = new Set([
  'play.playStop',
  'practice.loop',
  'practice.slower',
  'practice.faster',
  'practice.prevSection',
  'practice.nextSection',
  'practice.restartSection',
  'view.practiceMode',
]);

const REPEATING = new Set(['practice.slower', 'practice.faster']);
const RUN_AT_ONCE = new Set(['file', 'play', 'tools', 'help', 'workspace', 'grid', 'view']);
const RUN_LATER = new Set(['view.zoomIn', 'view.zoomOut', 'view.zoomReset', 'view.info']);
const EDIT_NOW = new Set(['edit.copy', 'edit.cut', 'edit.paste', 'edit.undo', 'edit.redo']);

export interface RouteContext {
  role: StudioRole;
  keys?: KeyStore;
  /** The Studio destination is shown (always so in the score and mixer windows). */
  studioShown: boolean;
  /** A dialog (an element of class `scrim`) is open. */
  dialogOpen: boolean;
  openMenu: MenuTitle | null;
  /** The play-along game, the welcome, the guitar set-up, the palette, the set-up wizard or the tour is open. */
  overlayOpen: boolean;
  /** The go-to-bar dialog or the shortcut list is open. */
  goToBarOrShortcutsOpen: boolean;
  busy: boolean;
  changingDocument: boolean;
  hasSong: boolean;
  /** The score is shown in this window and the view is not the Session. */
  scoreInView: boolean;
  /** The tab cursor is on a text line and nothing is selected. */
  cursorOnTextLine: boolean;

  /** The command runner; true when the command acted. */
  run(id: string): boolean;
  /** The menu action of a Song, Insert or tab-editor command; true when it acted. */
  runMenuAction(id: string): boolean;
  /** Forgets the typing state, closes menus and every dialog. */
  escape(): void;
  /** Opens the menu, or closes it when it is the open one; its first item takes focus. */
  toggleMenu(title: MenuTitle): void;
  /** Opens recent song number index (0 the first … 9 the tenth). */
  openRecent(index: number): void;
  /** Moves through the open menu's enabled items, wrapping. */
  moveInMenu(step: 1 | -1): void;
  /** Goes to the next or previous menu, wrapping. */
  switchMenu(step: 1 | -1): void;
  /** The focused menu item opens a submenu. */
  focusOpensSubmenu(): boolean;
  /** The focus is inside a submenu. */
  focusInSubmenu(): boolean;
  stopPlayback(): void;
  /** Text-line typing of the tab editor; true when it took the press. */
  typeOnTextLine(press: KeyPress): boolean;
  /** A typing key given to the tab editor ("0"–"9", "x", "*", a technique character, "clear"). */
  typeKey(typed: string): void;
  /** A movement of the tab cursor; extend when Shift is held. */
  move(movement: Movement, extend: boolean): void;
}

export interface RoutedPress extends KeyPress {
  preventDefault?(): void;
  stopPropagation?(): void;
}

export interface RouteResult {
  consumed: boolean;
  /** What took the press, for the tests and for tracing. */
  by: string | null;
}

const NOT_TAKEN: RouteResult = { consumed: false, by: null };

function family(id: string): string {
  return id.slice(0, id.indexOf('.'));
}

function take(press: RoutedPress, by: string, capture = false): RouteResult {
  press.preventDefault?.();
  if (capture) press.stopPropagation?.();
  return { consumed: true, by };
}

/** True for a press of one character without Ctrl or Alt. */
function singleCharacter(press: KeyPress): boolean {
  return [...press.key].length === 1 && !press.ctrlKey && !press.altKey;
}

/**
 * Routes one key press. The main window calls it twice per press: in the capture phase (the
 * practice keys) and in the bubbling phase (everything else); the score and mixer windows only in
 * the bubbling phase.
 */
export function routeKey(press: RoutedPress, ctx: RouteContext, phase: 'capture' | 'bubble'): RouteResult {
  const store = ctx.keys ?? keyStore();
  const target = press.target;

  // 1. The practice keys, before any other listener.
  if (phase === 'capture') {
    if (ctx.role !== 'main' || press.key === 'Tab') return NOT_TAKEN;
    const where = context(target);
    if (where === 'text') return NOT_TAKEN;
    const match = matchGlobal(press, where, store);
    if (!match || !(match.free || PRACTICE_COMMANDS.has(match.id))) return NOT_TAKEN;
    if (press.repeat && !REPEATING.has(match.id)) return NOT_TAKEN;
    if (ctx.dialogOpen || ctx.openMenu !== null) return NOT_TAKEN;
    return ctx.run(match.id) ? take(press, match.id, true) : NOT_TAKEN;
  }

  // 2. Only while the studio is shown; Escape lets go of everything.
  if (!ctx.studioShown) return NOT_TAKEN;
  if (press.key === 'Escape') {
    ctx.escape();
    return { consumed: true, by: 'escape' };
  }

  // 3. Alt and a letter opens that menu.
  if (press.altKey && !press.ctrlKey && !press.metaKey && !press.shiftKey && [...press.key].length === 1 && ctx.role !== 'mixer' && !ctx.dialogOpen) {
    const title = MENU_TITLES.find((t) => t[0] === press.key.toUpperCase());
    if (title) {
      ctx.toggleMenu(title);
      return take(press, `menu:${title}`);
    }
  }

  // 4. A digit with the File menu open opens that recent song.
  const bare = !press.ctrlKey && !press.altKey && !press.shiftKey && !press.metaKey;
  if (ctx.openMenu === 'File' && bare && /^[0-9]$/.test(press.key)) {
    ctx.openRecent(press.key === '0' ? 9 : Number(press.key) - 1);
    return take(press, `recent:${press.key}`);
  }

  // 5. Arrows inside an open menu.
  if (ctx.openMenu !== null) {
    switch (press.key) {
      case 'ArrowDown':
        ctx.moveInMenu(1);
        return take(press, 'menu:down');
      case 'ArrowUp':
        ctx.moveInMenu(-1);
        return take(press, 'menu:up');
      case 'ArrowRight':
        if (ctx.focusOpensSubmenu()) return { consumed: false, by: 'submenu' };
        ctx.switchMenu(1);
        return take(press, 'menu:next');
      case 'ArrowLeft':
        if (ctx.focusInSubmenu()) return { consumed: false, by: 'submenu' };
        ctx.switchMenu(-1);
        return take(press, 'menu:previous');
    }
  }

  // 6. Views that keep every key for themselves.
  if (ctx.overlayOpen) return NOT_TAKEN;

  // 7. Which global command the press is.
  const isTab = press.key === 'Tab';
  let match: GlobalMatch | null;
  if (isTab) {
    const inEditor = elementOf(target)?.closest(TAB_EDITOR) != null;
    const blocked = (onFocusableControl(target) && !inEditor) || ctx.openMenu !== null || press.altKey || press.metaKey;
    match = blocked ? null : matchGlobal(press, inEditor ? 'editor' : 'free', store);
  } else {
    match = matchGlobal(press, context(target), store);
    if (match?.free) match = null;
  }
  if (match && inTextEntry(target) && ((press.ctrlKey && press.altKey) || singleCharacter(press))) match = null;
  if (match && ctx.role === 'main' && PRACTICE_COMMANDS.has(match.id)) match = null;

  // 8. With a dialog open only help, stop and the reserved keys.
  if (ctx.dialogOpen) {
    if (match?.id === 'help.topics') {
      ctx.run('help.topics');
      return take(press, 'help.topics');
    }
    if (match?.id === 'play.stop') {
      ctx.stopPlayback();
      return take(press, 'play.stop');
    }
    if (isReservedInDialog(press, store)) return take(press, 'reserved');
    return NOT_TAKEN;
  }

  // 9. The command families that run at once.
  let ran = false;
  if (match && RUN_AT_ONCE.has(family(match.id)) && !RUN_LATER.has(match.id)) {
    const gridHeld = family(match.id) === 'grid' && (ctx.openMenu !== null || inTextEntry(target) || ctx.cursorOnTextLine);
    if (!gridHeld) {
      ran = true;
      const acted = ctx.run(match.id);
      if (isTab || acted) return take(press, match.id);
    }
  }

  // 10. Nothing more in fields, in the go-to-bar and shortcut dialogs, or while busy; then the edit keys.
  if (elementOf(target)?.closest('input, select, textarea') || ctx.goToBarOrShortcutsOpen || ctx.busy || ctx.changingDocument) {
    return NOT_TAKEN;
  }
  if (match && EDIT_NOW.has(match.id)) {
    ran = true;
    if (ctx.run(match.id)) return take(press, match.id);
  }

  // 11. The tab editor and whatever is left.
  const withinEditor = ctx.scoreInView && ctx.openMenu === null && !onControl(target);
  if (withinEditor && ctx.typeOnTextLine(press)) return take(press, 'text-line');
  const scoped = withinEditor ? matchScoped(press, 'tab', store) : null;
  if (ctx.hasSong) {
    if (match && /^(song|insert)\./.test(match.id)) {
      ran = true;
      if (ctx.runMenuAction(match.id)) return take(press, match.id);
    } else if (scoped && !commandById(scoped)?.typing && movementOf(scoped) === null) {
      if (ctx.runMenuAction(scoped)) return take(press, scoped);
    }
  }
  if (withinEditor && !match && scoped && commandById(scoped)?.typing) {
    ctx.typeKey(typedKeyOf(scoped)!);
    return take(press, scoped);
  }
  if (match && !ran) {
    if (ctx.run(match.id)) return take(press, match.id);
  }
  const movement = scoped ? movementOf(scoped) : null;
  if (withinEditor && movement) {
    ctx.move(movement, press.shiftKey);
    return take(press, scoped!);
  }
  return NOT_TAKEN;
}
