// Key presses for tests: press('+', 'Equal', 'shift') is Shift+= on a US keyboard.

import type { KeyPress } from '../chords';

export type Mods = string;

/** A press of a key with modifiers named in a text ("ctrl shift alt meta repeat"), optionally on a target. */
export function press(key: string, code: string, mods: Mods = '', target: EventTarget | null = null): KeyPress & {
  preventDefault: () => void;
  stopPropagation: () => void;
  defaultPrevented: boolean;
} {
  const has = (m: string) => mods.split(/\s+/).includes(m);
  const event = {
    key,
    code,
    ctrlKey: has('ctrl'),
    altKey: has('alt'),
    shiftKey: has('shift'),
    metaKey: has('meta'),
    repeat: has('repeat'),
    target,
    defaultPrevented: false,
    preventDefault() {
      event.defaultPrevented = true;
    },
    stopPropagation() {},
  };
  return event;
}
