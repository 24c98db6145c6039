// How keys are shown: in menus and tooltips, in lists, and inside help texts whose placeholders
// name a command ("{play.playStop}").

import { keyStore, type KeyStore } from './store';
import { commandById } from './table';

const IN_THE_TAB = ' in the tab';

/** The first key, else the first free key, else "". */
export function firstKey(id: string, store: KeyStore = keyStore()): string {
  const { keys, free } = store.keysOf(id);
  return keys[0] ?? free[0] ?? '';
}

/** With both kinds: "<free> · <key> in the tab"; else the first key; else the first free key; else "". */
export function shownKeys(id: string, store: KeyStore = keyStore()): string {
  const { keys, free } = store.keysOf(id);
  if (keys.length > 0 && free.length > 0) return `${free[0]} · ${keys[0]}${IN_THE_TAB}`;
  return keys[0] ?? free[0] ?? '';
}

/** " (<shownKeys>)", or "" when the command has no key. */
export function keyInParentheses(id: string, store: KeyStore = keyStore()): string {
  const shown = shownKeys(id, store);
  return shown === '' ? '' : ` (${shown})`;
}

/** The free keys, then the keys (each followed by " in the tab" when free keys exist), joined by " · ". */
export function allKeys(id: string, store: KeyStore = keyStore()): string {
  const { keys, free } = store.keysOf(id);
  const suffix = free.length > 0 ? IN_THE_TAB : '';
  return [...free, ...keys.map((k) => k + suffix)].join(' · ');
}

/** The first free key, else the first key, else "". */
export function preferredKey(id: string, store: KeyStore = keyStore()): string {
  const { keys, free } = store.keysOf(id);
  return free[0] ?? keys[0] ?? '';
}

const PLACEHOLDER = /( ?)\(\{([a-z]+(?:\.[A-Za-z0-9]+)+)\}\)|\{([a-z]+(?:\.[A-Za-z0-9]+)+)\}/g;

/**
 * Fills a help text's placeholders: "({id})" becomes the shown keys in parentheses (or vanishes,
 * with the space before it, when the command has no key); a bare "{id}" becomes the preferred key
 * or "a key you choose". Placeholders that name no command stay as written.
 */
export function expandHelp(text: string, store: KeyStore = keyStore()): string {
  return text.replace(PLACEHOLDER, (whole, space: string | undefined, inParens: string | undefined, bare: string | undefined) => {
    const id = inParens ?? bare!;
    if (!commandById(id)) return whole;
    if (inParens !== undefined) {
      const shown = shownKeys(id, store);
      return shown === '' ? '' : `${space ?? ''}(${shown})`;
    }
    return preferredKey(id, store) || 'a key you choose';
  });
}
