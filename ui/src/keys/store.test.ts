import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { normaliseChord } from './chords';
import { KEY_SETS } from './sets';
import { cleanOverrides, KEYS_KEY, KeyStore, readStoredKeys } from './store';
import { COMMANDS, commandById } from './table';

const stored = (value: unknown) => {
  const storage = new MemoryStorage();
  storage.setItem(KEYS_KEY, typeof value === 'string' ? value : JSON.stringify(value));
  return storage;
};

describe('reading tunvale.keys', () => {
  it.each<[string, string | null]>([
    ['nothing stored', null],
    ['not JSON', '{"set": "logic"'],
    ['a list', '["logic"]'],
    ['an unknown set', '{"set": "vim", "custom": {}}'],
    ['a set that is not a text', '{"set": 3}'],
  ])('%s reads as the default', (_name, text) => {
    expect(readStoredKeys(text)).toEqual({ set: 'tunvale', custom: {} });
  });

  it('keeps a known set', () => {
    expect(readStoredKeys('{"set": "cubase"}').set).toBe('cubase');
  });

  it.each<[string, unknown, unknown]>([
    [
      'ten keys keep the first eight distinct normalised ones',
      { 'view.mixer': { keys: ['ctrl+1', 'Ctrl+1', 'ctrl+2', 'ctrl+3', 'ctrl+4', 'ctrl+5', 'ctrl+6', 'ctrl+7', 'ctrl+8', 'ctrl+9'] } },
      { 'view.mixer': { keys: ['Ctrl+1', 'Ctrl+2', 'Ctrl+3', 'Ctrl+4', 'Ctrl+5', 'Ctrl+6', 'Ctrl+7', 'Ctrl+8'] } },
    ],
    [
      'a key text of 41 characters is dropped, one of 40 kept',
      { 'view.mixer': { keys: ['x'.repeat(41), 'ctrl+' + 'y'.repeat(35)] } },
      { 'view.mixer': { keys: ['Ctrl+' + 'Y' + 'y'.repeat(34)] } },
    ],
    ['a fixed command (a fret digit) is ignored', { 'type.fret.1': { keys: ['Q'] }, 'lanes.deselect': { keys: ['Q'] } }, {}],
    ['an unknown command is ignored', { 'view.nothing': { keys: ['Q'] } }, {}],
    ['free keys only for global commands', { 'tab.left': { keys: ['A'], free: ['B'] }, 'view.mixer': { free: ['m'] } }, { 'tab.left': { keys: ['A'] }, 'view.mixer': { free: ['M'] } }],
    ['an empty list takes the keys away', { 'file.save': { keys: [] } }, { 'file.save': { keys: [] } }],
    ['a list of nothing usable falls back', { 'file.save': { keys: [5, null, '', 'ctrl+'] } }, {}],
    ['entries that are not texts are dropped', { 'file.save': { keys: [5, 'ctrl+s'] } }, { 'file.save': { keys: ['Ctrl+S'] } }],
    ['a list that is not a list is ignored', { 'file.save': { keys: 'Ctrl+S', free: ['S'] } }, { 'file.save': { free: ['S'] } }],
    ['an entry with neither list is dropped', { 'file.save': { other: [] }, 'file.open': null }, {}],
  ])('%s', (_name, overrides, expected) => {
    expect(cleanOverrides(overrides)).toEqual(expected);
  });

  it('drops sets that are unknown or left without entries', () => {
    const text = JSON.stringify({ set: 'logic', custom: { vim: { 'file.save': { keys: ['S'] } }, fl: { 'type.fret.1': { keys: ['Q'] } }, logic: { 'file.save': { keys: ['F2'] } } } });
    expect(readStoredKeys(text)).toEqual({ set: 'logic', custom: { logic: { 'file.save': { keys: ['F2'] } } } });
  });

  it('never takes the prototype from a stored key', () => {
    const read = readStoredKeys('{"set": "tunvale", "custom": {"__proto__": {"file.save": {"keys": ["S"]}}, "tunvale": {"__proto__": {"keys": ["S"]}}}}');
    expect(read.custom).toEqual({});
    expect(Object.getPrototypeOf(read.custom)).toBe(Object.prototype);
  });
});

describe('the key store', () => {
  it('gives each command the override, else the set, else its default; fixed commands keep theirs', () => {
    const store = new KeyStore(stored({ set: 'logic', custom: { logic: { 'view.mixer': { keys: ['F3'] }, 'play.record': { free: ['Num3'] } } } }));
    expect(store.keysOf('view.mixer')).toEqual({ keys: ['F3'], free: ['X'] });
    expect(store.keysOf('play.record')).toEqual({ keys: [], free: ['Num3'] });
    expect(store.keysOf('practice.restartSection')).toEqual({ keys: ['Ctrl+Shift+R'], free: [] });
    expect(store.keysOf('file.save')).toEqual({ keys: ['Ctrl+S'], free: [] });
    expect(store.keysOf('type.fret.3')).toEqual({ keys: ['3'], free: [] });
    expect(store.typingChords().has('Space')).toBe(true);
  });

  it('writes {set, custom} on each change, tells subscribers and rebuilds its caches', () => {
    const storage = new MemoryStorage();
    const store = new KeyStore(storage);
    const heard = vi.fn();
    store.subscribe(heard);
    expect(store.keysOf('view.mixer').keys).toEqual(['Ctrl+Alt+X']);
    expect(store.chooseSet('vim')).toBe(false);
    expect(store.chooseSet('reaper')).toBe(true);
    expect(store.keysOf('view.mixer').keys).toEqual(['Ctrl+M']);
    store.setOverrides('reaper', { 'view.mixer': { keys: ['ctrl+shift+x'] }, 'type.fret.1': { keys: ['Q'] } });
    expect(store.keysOf('view.mixer').keys).toEqual(['Ctrl+Shift+X']);
    expect(store.typingChords().has('H')).toBe(true);
    store.setOverrides('reaper', { 'type.h': {} });
    expect(heard).toHaveBeenCalledTimes(3);
    expect(store.version).toBe(3);
    expect(JSON.parse(storage.getItem(KEYS_KEY)!)).toEqual({ set: 'reaper', custom: {} });
    store.chooseSet('reaper');
    store.setOverrides('reaper', {});
    expect(heard).toHaveBeenCalledTimes(3);
  });

  it('keeps working when the storage fails', () => {
    const storage = new MemoryStorage();
    storage.failReads = true;
    storage.failWrites = true;
    const store = new KeyStore(storage);
    expect(store.currentSet()).toBe('tunvale');
    expect(store.chooseSet('fl')).toBe(true);
    expect(store.keysOf('view.mixer').keys).toEqual(['F9']);
  });

  it('hands out copies of its overrides', () => {
    const store = new KeyStore(stored({ set: 'tunvale', custom: { tunvale: { 'file.save': { keys: ['F2'] } } } }));
    const copy = store.overrides('tunvale');
    (copy['file.save']!.keys as string[]).push('F3');
    expect(store.keysOf('file.save').keys).toEqual(['F2']);
  });
});

describe('reading tunvale.keys from anything', () => {
  const ids = COMMANDS.map((c) => c.id);
  const keyText = fc.oneof(fc.string({ maxLength: 50 }), fc.constantFrom('ctrl+k', 'Shift+F1', 'cmd+', ' alt+x ', 'Num+', 'x'.repeat(41)));
  const lists = fc.record({ keys: fc.oneof(fc.array(fc.oneof(keyText, fc.anything()), { maxLength: 14 }), fc.anything()), free: fc.oneof(fc.array(keyText, { maxLength: 14 }), fc.anything()) }, { requiredKeys: [] });
  const custom = fc.dictionary(fc.oneof(fc.constantFrom(...KEY_SETS.map((s) => s.id)), fc.string()), fc.dictionary(fc.oneof(fc.constantFrom(...ids), fc.string()), fc.oneof(lists, fc.anything())));
  const storedValue = fc.oneof(
    fc.record({ set: fc.oneof(fc.constantFrom(...KEY_SETS.map((s) => s.id)), fc.anything()), custom: fc.oneof(custom, fc.anything()) }).map((v) => JSON.stringify(v)),
    fc.json(),
    fc.string(),
  );

  it('never throws and keeps only known sets, changeable commands and clean lists', () => {
    fc.assert(
      fc.property(storedValue, (text) => {
        const read = readStoredKeys(text);
        expect(KEY_SETS.some((s) => s.id === read.set)).toBe(true);
        for (const [set, overrides] of Object.entries(read.custom)) {
          expect(KEY_SETS.some((s) => s.id === set)).toBe(true);
          expect(Object.keys(overrides).length).toBeGreaterThan(0);
          for (const [id, entry] of Object.entries(overrides)) {
            const command = commandById(id)!;
            expect(command.fixed).toBeNull();
            if (entry.free) expect(command.scope).toBe('global');
            expect(entry.keys !== undefined || entry.free !== undefined).toBe(true);
            for (const list of [entry.keys, entry.free]) {
              if (!list) continue;
              expect(list.length).toBeLessThanOrEqual(8);
              expect(new Set(list).size).toBe(list.length);
              for (const key of list) {
                expect(key).not.toBe('');
                expect(normaliseChord(key)).toBe(key);
              }
            }
          }
        }
      }),
      { numRuns: 400 },
    );
  });
});
