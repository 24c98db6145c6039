// Clashes: two commands that share a key where both could answer it.
//   "same"      the same place (or global with free, or global with the tab editor, neither typing):
//               only the first one listed can work;
//   "kelvane"   one of them is a typing key of the tab editor (the typing key wins there);
//   "narrower"  a global or free key that the clip lanes or the Session take for themselves.

import type { EffectiveKeys } from './store';
import { COMMANDS, commandById } from './table';

export type ClashKind = 'same' | 'kelvane' | 'narrower';
type Place = 'global' | 'tab' | 'lanes' | 'session' | 'free';

export interface Clash {
  chord: string;
  a: string;
  b: string;
  kind: ClashKind;
}

interface Entry {
  id: string;
  chord: string;
  place: Place;
  typing: boolean;
}

const RANK: Record<ClashKind, number> = { same: 3, kelvane: 2, narrower: 1 };

function both(p: Place, q: Place, x: Place, y: Place): boolean {
  return (p === x && q === y) || (p === y && q === x);
}

/** The kind of clash between two commands' keys, or null when they do not clash. */
export function clashKind(a: Entry, b: Entry): ClashKind | null {
  if (a.place === b.place || both(a.place, b.place, 'global', 'free')) return 'same';
  if (both(a.place, b.place, 'global', 'tab') && !a.typing && !b.typing) return 'same';
  if (a.typing || b.typing) {
    if (both(a.place, b.place, 'tab', 'lanes') || both(a.place, b.place, 'tab', 'session')) return null;
    return 'kelvane';
  }
  if (
    both(a.place, b.place, 'global', 'lanes') ||
    both(a.place, b.place, 'global', 'session') ||
    both(a.place, b.place, 'free', 'lanes') ||
    both(a.place, b.place, 'free', 'session')
  ) {
    return 'narrower';
  }
  return null;
}

/** Every clash under an effective map, one per pair of commands and chord, in table order. */
export function clashes(map: ReadonlyMap<string, EffectiveKeys>): Clash[] {
  const byChord = new Map<string, Entry[]>();
  for (const command of COMMANDS) {
    const keys = map.get(command.id);
    if (!keys) continue;
    const add = (chord: string, place: Place) => {
      const list = byChord.get(chord) ?? [];
      list.push({ id: command.id, chord, place, typing: command.typing });
      byChord.set(chord, list);
    };
    for (const chord of keys.keys) add(chord, command.scope);
    for (const chord of keys.free) add(chord, 'free');
  }
  const found = new Map<string, Clash>();
  for (const [chord, entries] of byChord) {
    for (let i = 0; i < entries.length; i++) {
      for (let j = i + 1; j < entries.length; j++) {
        const a = entries[i]!;
        const b = entries[j]!;
        if (a.id === b.id) continue;
        const kind = clashKind(a, b);
        if (!kind) continue;
        const key = `${chord}\n${a.id}\n${b.id}`;
        const before = found.get(key);
        if (!before || RANK[kind] > RANK[before.kind]) found.set(key, { chord, a: a.id, b: b.id, kind });
      }
    }
  }
  return [...found.values()];
}

/** The clashes one command takes part in, each with the other command. */
export function clashesOf(id: string, list: readonly Clash[]): Array<{ chord: string; other: string; kind: ClashKind }> {
  return list.flatMap((c) => (c.a === id ? [{ chord: c.chord, other: c.b, kind: c.kind }] : c.b === id ? [{ chord: c.chord, other: c.a, kind: c.kind }] : []));
}

/** The typing command that owns a chord under an effective map, if any. */
export function typingCommandFor(map: ReadonlyMap<string, EffectiveKeys>, chord: string): string | null {
  for (const command of COMMANDS) {
    if (command.typing && map.get(command.id)?.keys.includes(chord)) return command.id;
  }
  return null;
}

export function isTypingCommand(id: string): boolean {
  return commandById(id)?.typing === true;
}
