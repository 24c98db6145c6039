// Naming a key press as key chords ("Ctrl+Shift+S", "Num5", "+"), normalising chord texts typed by
// the user or read from storage, and the key a key editor records from a press.

/** The part of a keyboard event the naming reads; a KeyboardEvent is one. */
export interface KeyPress {
  readonly key: string;
  readonly code: string;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly metaKey: boolean;
  readonly repeat?: boolean;
  readonly target?: EventTarget | null;
}

/** A chord of a press; typed chords are those the tab editor's typing keys answer to. */
export interface Chord {
  readonly text: string;
  readonly typed: boolean;
}

const MODIFIER_KEYS = new Set([
  'Control',
  'Shift',
  'Alt',
  'Meta',
  'AltGraph',
  'OS',
  'CapsLock',
  'NumLock',
  'ScrollLock',
  'Dead',
  'Unidentified',
  'Process',
  'ContextMenu',
  'Fn',
]);

const NAMED_KEYS: Readonly<Record<string, string>> = {
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  Escape: 'Esc',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  ' ': 'Space',
  Backspace: 'Backspace',
  Delete: 'Delete',
  Insert: 'Insert',
  Enter: 'Enter',
  Tab: 'Tab',
  Home: 'Home',
  End: 'End',
};

const CODE_NAMES: Readonly<Record<string, string>> = {
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backquote: '`',
  Space: 'Space',
  NumpadAdd: 'Num+',
  NumpadSubtract: 'Num-',
  NumpadMultiply: 'Num*',
  NumpadDivide: 'Num/',
  NumpadEnter: 'NumEnter',
  NumpadDecimal: 'Num.',
};

const F_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;

/** The name of the physical key, or null when it has none. */
export function codeName(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1]!;
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1]!;
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return `Num${m[1]}`;
  if (F_KEY.test(code)) return code;
  return Object.prototype.hasOwnProperty.call(CODE_NAMES, code) ? CODE_NAMES[code]! : null;
}

/** True for a key that is only a modifier (or no key at all) and names no chord. */
export function isModifierOnly(press: KeyPress): boolean {
  return MODIFIER_KEYS.has(press.key);
}

function isLetter(ch: string): boolean {
  return /^\p{L}$/u.test(ch);
}

function isPrintable(ch: string): boolean {
  if (ch.length !== 1) return false;
  const c = ch.charCodeAt(0);
  return c >= 33 && c <= 126;
}

/** The chords a press gives, in the order they are tried, without duplicates. */
export function chords(press: KeyPress): Chord[] {
  if (MODIFIER_KEYS.has(press.key)) return [];
  if (press.metaKey && !press.ctrlKey) return [];
  const mods = (withShift: boolean) =>
    (press.ctrlKey ? 'Ctrl+' : '') + (press.altKey ? 'Alt+' : '') + (withShift && press.shiftKey ? 'Shift+' : '');
  const out: Chord[] = [];
  const add = (text: string, typed: boolean) => {
    if (!out.some((c) => c.text === text)) out.push({ text, typed });
  };
  const key = press.key;
  const code = codeName(press.code);
  const keypad = press.code.startsWith('Numpad');
  const single = [...key].length === 1;

  if (single && isLetter(key)) {
    add(mods(true) + key.toUpperCase(), true);
  } else if (/^[0-9]$/.test(key)) {
    add(mods(false) + key, true);
    add(mods(true) + key, true);
    if (keypad && code) add(mods(true) + code, false);
  } else if (isPrintable(key)) {
    const u = mods(false) + key;
    const m = code !== null && (!/^[0-9]$/.test(code) || press.ctrlKey || press.altKey) ? mods(true) + code : null;
    if (press.shiftKey) {
      if (m !== null) add(m, false);
      add(u, true);
    } else {
      add(u, true);
      if (m !== null) add(m, false);
    }
  } else if (Object.prototype.hasOwnProperty.call(NAMED_KEYS, key) || F_KEY.test(key)) {
    add(mods(true) + (NAMED_KEYS[key] ?? key), true);
    if (keypad && code) add(mods(true) + code, false);
  } else if (code !== null) {
    add(mods(true) + code, false);
  } else if (!single && key.length > 1) {
    add(mods(true) + key, true);
  }
  return out;
}

/** The typed chords of a press. */
export function typedChords(press: KeyPress): Chord[] {
  return chords(press).filter((c) => c.typed);
}

const MODIFIER_WORD = /^(ctrl|control|alt|shift|cmd|command)\+/i;

/**
 * A chord text in its one spelling: modifiers as "Ctrl+", "Alt+", "Shift+" in that order, a
 * one-character key upper-cased, a longer one with its first letter upper-cased; "" for a text
 * that names no key.
 */
export function normaliseChord(text: string): string {
  let rest = text.trim();
  if (rest === '') return '';
  let ctrl = false;
  let alt = false;
  let shift = false;
  for (let m = MODIFIER_WORD.exec(rest); m !== null; m = MODIFIER_WORD.exec(rest)) {
    const word = m[1]!.toLowerCase();
    if (word === 'alt') alt = true;
    else if (word === 'shift') shift = true;
    else ctrl = true;
    rest = rest.slice(m[0].length);
  }
  if (rest === '') return '';
  const key = [...rest].length === 1 ? rest.toUpperCase() : rest.charAt(0).toUpperCase() + rest.slice(1);
  return (ctrl ? 'Ctrl+' : '') + (alt ? 'Alt+' : '') + (shift ? 'Shift+' : '') + key;
}

/**
 * The key a key editor records from a press: a printable character other than a letter, digit or
 * space typed without Ctrl or Alt is taken as itself, anything else as the press's first chord;
 * a modifier alone records nothing ("").
 */
export function capturedKey(press: KeyPress): string {
  if (MODIFIER_KEYS.has(press.key)) return '';
  const key = press.key;
  if (isPrintable(key) && !press.ctrlKey && !press.altKey && !isLetter(key) && !/^[0-9]$/.test(key)) return key;
  return chords(press)[0]?.text ?? '';
}
