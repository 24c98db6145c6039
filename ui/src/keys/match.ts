// Where a key press happened and which command it is: the context of the press, matching against
// the global commands (typing keys win inside the tab editor) and against one scope's commands,
// and the keys kept from the web view while a dialog or menu is open.

import { chords, type Chord, type KeyPress } from './chords';
import { keyStore, type KeyStore } from './store';
import { COMMANDS, commandById, MOVEMENTS, type Scope } from './table';

export type KeyContext = 'text' | 'free' | 'editor';

export interface GlobalMatch {
  id: string;
  free: boolean;
}

/** The element a target stands for (a text node's parent element). */
export function elementOf(target: EventTarget | null | undefined): Element | null {
  if (!target || typeof (target as Node).nodeType !== 'number') return null;
  const node = target as Node;
  if (node.nodeType === 1) return node as Element;
  return node.parentElement;
}

const NOT_TEXT_INPUTS = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'image']);

function isEditable(el: Element): boolean {
  for (let at: Element | null = el; at; at = at.parentElement) {
    if ((at as HTMLElement).isContentEditable) return true;
    const value = at.getAttribute('contenteditable');
    if (value !== null && value.toLowerCase() !== 'false') return true;
    if (value !== null) return false;
  }
  return false;
}

/** True inside a field that takes typed text: a text input, a text area, a select, an editable element. */
export function inTextEntry(target: EventTarget | null | undefined): boolean {
  const el = elementOf(target);
  if (!el) return false;
  const input = el.closest('input');
  if (input && !NOT_TEXT_INPUTS.has((input.getAttribute('type') ?? 'text').toLowerCase())) return true;
  if (el.closest('textarea, select')) return true;
  return isEditable(el);
}

const CONTROLS = 'button, a, input, select, textarea, .sound-browser, [role="button"], [role="slider"], [role="switch"]';
const FOCUSABLE_CONTROLS = `${CONTROLS}, [role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"], [role="radio"], [role="checkbox"], [role="option"], option, [role="tab"], summary`;

/** True on a control that works keys itself (a button, link, field, slider…). */
export function onControl(target: EventTarget | null | undefined): boolean {
  const el = elementOf(target);
  return !!el && (el.closest(CONTROLS) !== null || isEditable(el));
}

/** True on any focusable control, menu items, radio buttons, check boxes, options, tabs and summaries included. */
export function onFocusableControl(target: EventTarget | null | undefined): boolean {
  const el = elementOf(target);
  return !!el && (el.closest(FOCUSABLE_CONTROLS) !== null || isEditable(el));
}

/** The views where free keys work although a tab editor is on the page. */
export const PRACTICE_MODE_VIEW = '.practice-mode';
export const LANES_OVERLAY = '.lane-rows-overlay';
export const SESSION_VIEW = '.session-view';
export const TAB_EDITOR = '.tab-scroll';

function inside(target: EventTarget | null | undefined, selector: string): boolean {
  return elementOf(target)?.closest(selector) != null;
}

/** The context of a press on a target: "text", "free" or "editor". */
export function context(target: EventTarget | null | undefined): KeyContext {
  if (inTextEntry(target)) return 'text';
  if (inside(target, `${PRACTICE_MODE_VIEW}, ${LANES_OVERLAY}, ${SESSION_VIEW}`)) return 'free';
  const el = elementOf(target);
  const doc = el?.ownerDocument ?? (typeof document === 'undefined' ? null : document);
  if (doc?.querySelector(TAB_EDITOR) && !onControl(target)) return 'editor';
  return 'free';
}

function typingAllowed(id: string, chord: Chord): boolean {
  return !commandById(id)?.typing || chord.typed;
}

/** The first command of a scope, in table order, whose keys include a chord of the press. */
export function matchScoped(press: KeyPress, scope: Scope, store: KeyStore = keyStore()): string | null {
  const map = store.effectiveKeys();
  const inScope = COMMANDS.filter((c) => c.scope === scope);
  const list = chords(press);
  for (const chord of list) {
    for (const command of inScope) {
      if (map.get(command.id)?.keys.includes(chord.text) && typingAllowed(command.id, chord)) return command.id;
    }
    // The tab editor's movement keys work with Shift held too: Shift extends the selection.
    if (scope === 'tab' && chord.text.includes('Shift+')) {
      const plain = chord.text.replace('Shift+', '');
      for (const id of Object.keys(MOVEMENTS)) {
        if (map.get(id)?.keys.includes(plain)) return id;
      }
    }
  }
  return null;
}

/**
 * The global command a press runs in a context. Inside the editor a typed chord that is a typing
 * key matches nothing: the typing key wins. Free keys count only in the "free" context, and not
 * for Space and Enter on a control, nor where the Session or the clip lanes take the press.
 */
export function matchGlobal(press: KeyPress, where: KeyContext, store: KeyStore = keyStore()): GlobalMatch | null {
  const map = store.effectiveKeys();
  const typing = store.typingChords();
  const globals = COMMANDS.filter((c) => c.scope === 'global');
  for (const chord of chords(press)) {
    if (where === 'editor' && chord.typed && typing.has(chord.text)) return null;
    for (const command of globals) {
      if (map.get(command.id)?.keys.includes(chord.text)) return { id: command.id, free: false };
    }
    if (where !== 'free') continue;
    const freeCommand = globals.find((c) => map.get(c.id)?.free.includes(chord.text));
    if (!freeCommand) continue;
    const target = press.target;
    if (['Space', 'Enter', 'NumEnter'].includes(chord.text) && onFocusableControl(target)) return null;
    if (inside(target, SESSION_VIEW) && matchScoped(press, 'session', store) !== null) return null;
    if (inside(target, LANES_OVERLAY) && matchScoped(press, 'lanes', store) !== null) return null;
    return { id: freeCommand.id, free: true };
  }
  return null;
}

/** Whether a press is one of a command's keys (or free keys); a typing command needs a typed chord. */
export function matches(press: KeyPress, id: string, store: KeyStore = keyStore()): boolean {
  const keys = store.effectiveKeys().get(id);
  if (!keys) return false;
  return chords(press).some((chord) => (keys.keys.includes(chord.text) || keys.free.includes(chord.text)) && typingAllowed(id, chord));
}

const RESERVED_NAMES = new Set([
  'F5',
  'F6',
  'F9',
  'F11',
  ...['N', 'O', 'S', 'L', 'M', 'K', 'E', 'R', 'T', 'I', 'H', 'Q', 'D', 'U', 'W', 'P', "'"].map((k) => `Ctrl+${k}`),
]);

// Ctrl+key, Ctrl+Shift+key, an F-key or Shift+F-key (Alt not held).
const RESERVED_FORM = /^(Ctrl\+(Shift\+)?(?!Alt\+|Shift\+).+|(Shift\+)?F([1-9]|1[0-9]|2[0-4]))$/;

/** Whether the web view must be denied a press while a dialog or menu is open. */
export function isReservedInDialog(press: KeyPress, store: KeyStore = keyStore()): boolean {
  const list = chords(press);
  // The press named from its key alone, with Ctrl when held: Alt and Shift do not count here.
  const key = list.length > 0 ? list[0]!.text.replace(/^(Ctrl\+)?(Alt\+)?(Shift\+)?/, '') : '';
  if (key !== '' && RESERVED_NAMES.has((press.ctrlKey ? 'Ctrl+' : '') + key)) return true;
  const map = store.effectiveKeys();
  for (const command of COMMANDS) {
    if (command.scope !== 'global' || command.group === 'Edit') continue;
    const keys = map.get(command.id)?.keys ?? [];
    for (const chord of list) {
      if (chord.text === 'Ctrl+A' || !RESERVED_FORM.test(chord.text)) continue;
      if (keys.includes(chord.text)) return true;
    }
  }
  return false;
}
