// The key-set editor's working state: the overrides of every set, copied from the key store when
// the editor opens and written back only on commit, and the rules for adding and taking keys.

import { typingCommandFor } from './clashes';
import { computeEffective, type EffectiveKeys, type KeyStore, type Overrides } from './store';
import { KEY_SETS } from './sets';
import { commandById } from './table';

export type ListName = 'keys' | 'free';

export type Working = Record<string, Overrides>;

/** A question waiting for the user, one at a time. */
export interface Question {
  command: string;
  list: ListName;
  chord: string;
  /** Taking a key away from a typing command. */
  remove: boolean;
  /** The typing command that owns the chord and loses it on the affirmative answer. */
  from: string | null;
  text: string;
  yes: string;
  no: string;
}

export const ESC_REFUSAL = "Esc lets go everywhere in Tunvale: it can't be given to a shortcut.";
export const KEEP_KELVANE = "Keep Kelvane's key";

const labelOf = (id: string) => commandById(id)?.label ?? id;

/** Every set's overrides as the store holds them. */
export function workingFrom(store: KeyStore): Working {
  const out: Working = {};
  for (const set of KEY_SETS) out[set.id] = store.overrides(set.id);
  return out;
}

/** The keys in force under a set and its working overrides. */
export function effectiveOf(working: Working, set: string): Map<string, EffectiveKeys> {
  return computeEffective(set, working[set] ?? {});
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((k, i) => k === b[i]);
}

/**
 * Sets one list of a command under a set: a list equal to the set's own removes that override,
 * an override left with neither list is removed, anything else is stored.
 */
export function setList(working: Working, set: string, id: string, list: ListName, keys: readonly string[]): Working {
  const own = computeEffective(set, {}).get(id) ?? { keys: [], free: [] };
  const overrides: Overrides = { ...(working[set] ?? {}) };
  const entry = { ...(overrides[id] ?? {}) };
  if (sameList(keys, own[list])) delete entry[list];
  else entry[list] = [...keys];
  if (entry.keys === undefined && entry.free === undefined) delete overrides[id];
  else overrides[id] = entry;
  return { ...working, [set]: overrides };
}

/** Takes one set's overrides away. */
export function resetSet(working: Working, set: string): Working {
  return { ...working, [set]: {} };
}

/** What adding a chord leads to: a refusal, a question, or the new working state. */
export type AddResult = { kind: 'error'; text: string } | { kind: 'question'; question: Question } | { kind: 'done'; working: Working } | { kind: 'nothing' };

function appendTo(working: Working, set: string, id: string, list: ListName, chord: string): Working {
  const current = effectiveOf(working, set).get(id)?.[list] ?? [];
  return setList(working, set, id, list, [...current.filter((k) => k !== chord), chord]);
}

/** Applies an added chord (the affirmative answer, or an add that needs none). */
export function applyAdd(working: Working, set: string, q: Pick<Question, 'command' | 'list' | 'chord' | 'from'>): Working {
  let next = working;
  if (q.from) {
    const owned = effectiveOf(next, set).get(q.from)?.keys ?? [];
    next = setList(next, set, q.from, 'keys', owned.filter((k) => k !== q.chord));
  }
  return appendTo(next, set, q.command, q.list, q.chord);
}

/** Adding a chord to a command's list. */
export function planAdd(working: Working, set: string, id: string, requested: ListName, chord: string): AddResult {
  const command = commandById(id);
  if (!command || command.fixed !== null || chord === '') return { kind: 'nothing' };
  const map = effectiveOf(working, set);
  const list: ListName = requested === 'free' && /^(Ctrl|Alt)\+/.test(chord) ? 'keys' : requested;
  if ((map.get(id)?.[list] ?? []).includes(chord)) return { kind: 'nothing' };
  if (chord === 'Esc') return { kind: 'error', text: ESC_REFUSAL };
  const label = command.label;
  if (command.typing) {
    return {
      kind: 'question',
      question: { command: id, list, chord, remove: false, from: null, text: `${label} is one of Kelvane's typing keys. Add ${chord} to it?`, yes: "Change Kelvane's key", no: KEEP_KELVANE },
    };
  }
  const owner = typingCommandFor(map, chord);
  if (owner && owner !== id && list === 'keys' && (command.scope === 'global' || command.scope === 'tab')) {
    const typing = labelOf(owner);
    return {
      kind: 'question',
      question: {
        command: id,
        list,
        chord,
        remove: false,
        from: owner,
        text: `${chord} types ${typing} in the tab editor: it is one of Kelvane's typing keys. Give it to ${label} instead? It will stop typing ${typing}.`,
        yes: `Give ${chord} to ${label}`,
        no: KEEP_KELVANE,
      },
    };
  }
  return { kind: 'done', working: applyAdd(working, set, { command: id, list, chord, from: null }) };
}

/** Taking a chord away: a question for a typing command, else the new working state. */
export function planRemove(working: Working, set: string, id: string, list: ListName, chord: string): AddResult {
  const command = commandById(id);
  if (!command || command.fixed !== null) return { kind: 'nothing' };
  if (command.typing) {
    return {
      kind: 'question',
      question: {
        command: id,
        list,
        chord,
        remove: true,
        from: null,
        text: `${chord} is Kelvane's key for ${command.label}. Take it away? It will stop typing that in the tab editor.`,
        yes: `Take ${chord} away`,
        no: KEEP_KELVANE,
      },
    };
  }
  return { kind: 'done', working: applyRemove(working, set, id, list, chord) };
}

export function applyRemove(working: Working, set: string, id: string, list: ListName, chord: string): Working {
  const current = effectiveOf(working, set).get(id)?.[list] ?? [];
  return setList(working, set, id, list, current.filter((k) => k !== chord));
}

/** The answer to a question. */
export function answer(working: Working, set: string, q: Question, yes: boolean): Working {
  if (!yes) return working;
  return q.remove ? applyRemove(working, set, q.command, q.list, q.chord) : applyAdd(working, set, q);
}

/** Writes every set's overrides and makes the chosen set current. */
export function commitWorking(store: KeyStore, working: Working, chosen: string): void {
  for (const set of KEY_SETS) store.setOverrides(set.id, working[set.id] ?? {});
  store.chooseSet(chosen);
}
