import { describe, expect, it } from 'vitest';
import { capturedKey, chords, normaliseChord } from './chords';
import { press } from './testing/press';

// Each chord written "text" when typed and "~text" when not.
const named = (p: ReturnType<typeof press>) => chords(p).map((c) => (c.typed ? c.text : `~${c.text}`));

describe('naming a press', () => {
  it.each<[string, string, string, string, string[]]>([
    ['Shift+= on a US keyboard', '+', 'Equal', 'shift', ['~Shift+=', '+']],
    ['Ctrl+Shift+=', '+', 'Equal', 'ctrl shift', ['~Ctrl+Shift+=', 'Ctrl++']],
    ['plain =', '=', 'Equal', '', ['=']],
    ['the keypad 5', '5', 'Numpad5', '', ['5', '~Num5']],
    ['the keypad 5 with Shift', '5', 'Numpad5', 'shift', ['5', 'Shift+5', '~Shift+Num5']],
    ['a digit from Shift on a French keyboard', '1', 'Digit1', 'shift', ['1', 'Shift+1']],
    ['Shift+1 on a US keyboard', '!', 'Digit1', 'shift', ['!']],
    ['Ctrl+Shift+1 on a US keyboard', '!', 'Digit1', 'ctrl shift', ['~Ctrl+Shift+1', 'Ctrl+!']],
    ['Shift+/ gives ?', '?', 'Slash', 'shift', ['~Shift+/', '?']],
    ['the keypad +', '+', 'NumpadAdd', '', ['+', '~Num+']],
    ['Ctrl and the keypad +', '+', 'NumpadAdd', 'ctrl', ['Ctrl++', '~Ctrl+Num+']],
    ['the keypad *', '*', 'NumpadMultiply', '', ['*', '~Num*']],
    ['Shift+8 gives *', '*', 'Digit8', 'shift', ['*']],
    ['Ctrl+quote', "'", 'Quote', 'ctrl', ["Ctrl+'"]],
    ['a letter', 'h', 'KeyH', '', ['H']],
    ['a letter with Shift', 'H', 'KeyH', 'shift', ['Shift+H']],
    ['a letter with every modifier', 'K', 'KeyK', 'ctrl alt shift', ['Ctrl+Alt+Shift+K']],
    ['a letter of another script', 'é', 'Digit2', '', ['É']],
    ['Space', ' ', 'Space', '', ['Space']],
    ['Ctrl+Shift+Space', ' ', 'Space', 'ctrl shift', ['Ctrl+Shift+Space']],
    ['an arrow', 'ArrowLeft', 'ArrowLeft', '', ['Left']],
    ['Ctrl and an arrow', 'ArrowRight', 'ArrowRight', 'ctrl', ['Ctrl+Right']],
    ['Escape', 'Escape', 'Escape', '', ['Esc']],
    ['Page Down with Shift', 'PageDown', 'PageDown', 'shift', ['Shift+PgDn']],
    ['the keypad Enter', 'Enter', 'NumpadEnter', '', ['Enter', '~NumEnter']],
    ['an arrow of the keypad', 'ArrowLeft', 'Numpad4', '', ['Left', '~Num4']],
    ['F5 with Shift', 'F5', 'F5', 'shift', ['Shift+F5']],
    ['F24', 'F24', 'F24', '', ['F24']],
    ['a key named by its code only', '€', 'KeyE', 'ctrl alt', ['~Ctrl+Alt+E']],
    ['a key with a long name and no code name', 'AudioVolumeUp', 'AudioVolumeUp', '', ['AudioVolumeUp']],
    ['Meta alone', 'Meta', 'MetaLeft', 'meta', []],
    ['Meta with a letter', 'k', 'KeyK', 'meta', []],
    ['Ctrl and Meta with a letter', 'k', 'KeyK', 'ctrl meta', ['Ctrl+K']],
    ['Shift alone', 'Shift', 'ShiftLeft', 'shift', []],
    ['a dead key', 'Dead', 'BracketLeft', '', []],
    ['AltGraph', 'AltGraph', 'AltRight', '', []],
  ])('%s', (_name, key, code, mods, expected) => {
    expect(named(press(key, code, mods))).toEqual(expected);
  });
});

describe('normalising a chord text', () => {
  it.each([
    ['ctrl+shift+k', 'Ctrl+Shift+K'],
    ['shift+ctrl+f1', 'Ctrl+Shift+F1'],
    ['  alt+x ', 'Alt+X'],
    ['command+s', 'Ctrl+S'],
    ['Cmd+Alt+Shift+Control+pgup', 'Ctrl+Alt+Shift+Pgup'],
    ['shift+shift+a', 'Shift+A'],
    ['ctrl++', 'Ctrl++'],
    ['num+', 'Num+'],
    ['f12', 'F12'],
    ['?', '?'],
    ['Ctrl+Shift+Space', 'Ctrl+Shift+Space'],
    ['ctrl+', ''],
    ['shift+ctrl+', ''],
    ['', ''],
    ['   ', ''],
  ])('%j → %j', (text, chord) => {
    expect(normaliseChord(text)).toBe(chord);
  });
});

describe('the key a key editor records', () => {
  it.each<[string, string, string, string, string]>([
    ['a question mark is itself', '?', 'Slash', 'shift', '?'],
    ['a plus from Shift+= is itself', '+', 'Equal', 'shift', '+'],
    ['a letter is its chord', 'a', 'KeyA', '', 'A'],
    ['a digit is its chord', '5', 'Digit5', '', '5'],
    ['Space is its chord', ' ', 'Space', '', 'Space'],
    ['a character with Ctrl is the first chord', '?', 'Slash', 'ctrl shift', 'Ctrl+Shift+/'],
    ['a function key', 'F7', 'F7', 'alt', 'Alt+F7'],
    ['a modifier alone records nothing', 'Control', 'ControlLeft', 'ctrl', ''],
  ])('%s', (_name, key, code, mods, expected) => {
    expect(capturedKey(press(key, code, mods))).toBe(expected);
  });
});
