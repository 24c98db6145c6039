import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { BARS_KEY, BarsStore, DEFAULT_BARS, DEFAULT_LAYOUT, LAYOUT_KEY, LayoutStore } from '../settings/layout';
import { defaultSetup, type Setup } from '../settings/setup';
import { FILE_REFUSALS, MAX_WORKSPACE_TEXT, parseFile, readFileKeys } from './workspaceFile';
import { BUILT_INS, parseStoredList, WORKSPACES_KEY, WorkspaceStore, type WorkspaceHooks } from './workspaces';

interface Stored {
  layout?: unknown;
  bars?: unknown;
  workspaces?: unknown;
}

function make(stored: Stored = {}, hooks: WorkspaceHooks = {}, now = () => 1_700_000_000_000) {
  const storage = new MemoryStorage();
  for (const [key, value] of [
    [LAYOUT_KEY, stored.layout],
    [BARS_KEY, stored.bars],
    [WORKSPACES_KEY, stored.workspaces],
  ] as const) {
    if (value !== undefined) storage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  }
  const layout = new LayoutStore(storage, null);
  const bars = new BarsStore(storage);
  const store = new WorkspaceStore({ storage, layout, bars, hooks, now });
  const saved = () => JSON.parse(storage.getItem(WORKSPACES_KEY)!) as { current: string; list: Array<{ id: string; name: string }> };
  return { storage, layout, bars, store, saved };
}

const setupWith = (fields: Partial<Setup['layout']>, more: Partial<Setup> = {}): Setup => ({ ...defaultSetup(), layout: { ...DEFAULT_LAYOUT, ...fields }, ...more });
const own = (id: string, name: string, layout: object = {}) => ({ id, name, layout, bars: {}, practiceMode: false, theme: null, keySet: null });

describe('creating the workspaces on first use', () => {
  it('starts with the six built-ins and My layout, current, taking the layout and bars as they are', () => {
    const { store, saved } = make({ layout: { browser: true }, bars: { mainToolbar: true } });
    const data = store.list();
    expect(data.list.map((w) => [w.id, w.name, w.builtIn])).toEqual([
      ['practise', 'Practise', 'practise'],
      ['write', 'Write tab', 'write'],
      ['record', 'Record guitar', 'record'],
      ['produce', 'Produce', 'produce'],
      ['jam', 'Jam', 'jam'],
      ['kelvane', 'Kelvane classic', 'kelvane'],
      ['mine', 'My layout', null],
    ]);
    expect(store.current().id).toBe('mine');
    expect(store.current().layout.browser).toBe(true);
    expect(store.current().bars.mainToolbar).toBe(true);
    expect(store.current().base).toEqual(defaultSetup());
    expect(saved().current).toBe('mine');
  });

  it('on a first start turns the main toolbar off first and stores the layout', () => {
    const { store, layout, bars, storage } = make({ bars: { mainToolbar: true } });
    store.list();
    expect(bars.snapshot().mainToolbar).toBe(false);
    expect(store.current().bars.mainToolbar).toBe(false);
    expect(layout.layoutNeverStored()).toBe(false);
    expect(JSON.parse(storage.getItem(LAYOUT_KEY)!)).toEqual(DEFAULT_LAYOUT);
  });

  it.each<[string, string, object]>([
    ['Record guitar', 'record', { browser: false, detail: true, detailTab: 'devices', io: true, mixer: true }],
    ['Produce', 'produce', { browser: true, detail: true, detailTab: 'mixer', io: true, sends: true, mixer: true, tempoLane: true }],
    ['Jam', 'jam', { browser: true, detail: true, detailTab: 'devices', view: 'session', mixer: true, mixerPlace: 'session' }],
    ['Kelvane classic', 'kelvane', { tabEditor: true, overview: false }],
  ])('the built-in %s', (_name, id, fields) => {
    const { store } = make();
    const w = store.list().list.find((x) => x.id === id)!;
    expect(w.layout).toEqual({ ...DEFAULT_LAYOUT, ...fields });
    expect(w.bars).toEqual({ ...DEFAULT_BARS, mainToolbar: id === 'kelvane' });
    expect([w.practiceMode, w.theme, w.keySet]).toEqual([false, null, null]);
    expect({ layout: w.base.layout, bars: w.base.bars }).toEqual({ layout: w.layout, bars: w.bars });
  });

  it('a stored list holding only built-ins is discarded and starts afresh with My layout', () => {
    const { store } = make({ workspaces: { current: 'jam', list: [own('jam', 'Jam', { browser: false })] } });
    expect(store.current().id).toBe('mine');
    expect(store.list().list.find((w) => w.id === 'jam')!.layout.browser).toBe(true);
  });
});

describe('reading the stored list', () => {
  it('keeps the built-ins in their order with their names and bases, and the stored setups', () => {
    const parsed = parseStoredList({
      current: 'w-1',
      list: [own('w-1', 'Mine'), own('jam', 'Renamed', { browser: false, browserWidth: 999 }), own('w-1', 'Again'), { id: 7 }, own('', 'Empty id')],
    })!;
    expect(parsed.list.map((w) => [w.id, w.name])).toEqual([...BUILT_INS.map((b) => [b.id, b.name]), ['w-1', 'Mine']]);
    const jam = parsed.list.find((w) => w.id === 'jam')!;
    expect([jam.layout.browser, jam.layout.browserWidth, jam.layout.view]).toEqual([false, 380, 'session']);
    expect(jam.base.layout.browser).toBe(true);
    expect(parsed.current).toBe('w-1');
  });

  it.each<[string, unknown, string]>([
    ['a stored current that names no workspace falls back to mine', { current: 'gone', list: [own('a', 'A'), own('mine', 'M')] }, 'mine'],
    ['then to the first own workspace', { current: 3, list: [own('a', 'A'), own('b', 'B')] }, 'a'],
    ['a built-in can be current', { current: 'jam', list: [own('a', 'A')] }, 'jam'],
  ])('%s', (_name, value, current) => {
    expect(parseStoredList(value)!.current).toBe(current);
  });

  it('cleans names, makes them unique and stops at 24', () => {
    const list = [own('a', '  Late   night\tset  '), own('b', 'late NIGHT set'), own('c', ''), own('d', 42 as never), own('e', 'Practise')];
    for (let i = 0; i < 30; i++) list.push(own(`x${i}`, `X${i}`));
    const parsed = parseStoredList({ current: 'a', list })!;
    expect(parsed.list).toHaveLength(24);
    expect(parsed.list.slice(6, 11).map((w) => w.name)).toEqual(['Late night set', 'late NIGHT set 2', 'My workspace', 'My workspace 2', 'Practise 2']);
  });

  it('reads anything without throwing, into at most 24 workspaces with distinct ids and names', () => {
    const entry = fc.record({ id: fc.oneof(fc.constantFrom('mine', 'jam', 'a', 'b', ''), fc.string(), fc.anything()), name: fc.oneof(fc.string(), fc.anything()), layout: fc.anything(), bars: fc.anything(), practiceMode: fc.anything(), theme: fc.anything(), keySet: fc.anything(), base: fc.anything() }, { requiredKeys: [] });
    const stored = fc.oneof(fc.record({ current: fc.anything(), list: fc.array(fc.oneof(entry, fc.anything()), { maxLength: 40 }) }), fc.anything());
    fc.assert(
      fc.property(stored, (value) => {
        const parsed = parseStoredList(value);
        if (parsed === null) return;
        expect(parsed.list.length).toBeLessThanOrEqual(24);
        expect(new Set(parsed.list.map((w) => w.id)).size).toBe(parsed.list.length);
        expect(new Set(parsed.list.map((w) => w.name.toLowerCase())).size).toBe(parsed.list.length);
        expect(parsed.list.some((w) => w.id === parsed.current)).toBe(true);
        for (const w of parsed.list) {
          expect([...w.name].length).toBeLessThanOrEqual(40);
          expect(w.layout.browserWidth >= 170 && w.layout.browserWidth <= 380).toBe(true);
          expect(typeof w.practiceMode).toBe('boolean');
          for (const id of [w.theme, w.keySet]) expect(id === null || (typeof id === 'string' && id.trim() !== '' && [...id].length <= 80)).toBe(true);
        }
      }),
      { numRuns: 300 },
    );
  });
});

describe('the workspace operations', () => {
  it('Save As under a taken name appends " 2", after 36 characters for a long name', () => {
    const { store } = make();
    expect(store.saveAs('practise')).toBe('');
    expect(store.current().name).toBe('practise 2');
    const forty = 'A'.repeat(36) + 'BCDE';
    expect(store.saveAs(forty)).toBe('');
    expect(store.saveAs(forty.toLowerCase())).toBe('');
    expect(store.current().name).toBe('a'.repeat(36) + ' 2');
    expect(store.saveAs('x'.repeat(50))).toBe('');
    expect(store.current().name).toBe('x'.repeat(40));
  });

  it('Save As refuses an empty name and a 25th workspace', () => {
    const { store } = make();
    expect(store.saveAs(' \t ')).toBe('Give the workspace a name.');
    for (let i = store.list().list.length; i < 24; i++) expect(store.saveAs(`W${i}`)).toBe('');
    expect(store.saveAs('One more')).toBe('Tunvale keeps up to 24 workspaces: delete one first.');
    expect(store.list().list).toHaveLength(24);
  });

  it('gives new ids of the form w-<time>-<counter> in base 36, never one that is taken', () => {
    const time = 1_700_000_000_000;
    const taken = `w-${time.toString(36)}-0`;
    const { store } = make({ workspaces: { current: taken, list: [own(taken, 'Old')] } }, {}, () => time);
    store.saveAs('New');
    expect(store.current().id).toBe(`w-${time.toString(36)}-1`);
    expect(store.current().id).toMatch(/^w-[0-9a-z]+-[0-9a-z]+$/);
  });

  it('Save As takes the current layout, or applies a given setup', () => {
    const chosen: string[] = [];
    const { store, layout } = make({}, { chooseKeySet: (id) => chosen.push(id) });
    layout.change({ browser: true });
    store.saveAs('Mine too');
    expect(store.current().layout.browser).toBe(true);
    expect(store.current().base.layout.browser).toBe(true);
    store.saveAs('Given', setupWith({ tempoLane: true }, { keySet: 'fl' }));
    expect(layout.snapshot()).toMatchObject({ tempoLane: true, browser: false });
    expect(chosen).toEqual(['fl']);
  });

  it.each<[string, string, string, string]>([
    ['an unknown id', 'nope', 'X', 'That workspace is gone.'],
    ['a built-in', 'jam', 'X', "Jam is one of Tunvale's own: use Save As to make your own copy with another name."],
    ['an empty name', 'mine', '  ', 'Give the workspace a name.'],
    ['a name already taken, in any case', 'mine', 'write TAB', 'There is already a workspace called write TAB.'],
    ['its own name in another case', 'mine', 'MY LAYOUT', ''],
  ])('rename: %s', (_name, id, name, refusal) => {
    const { store } = make();
    expect(store.rename(id, name)).toBe(refusal);
  });

  it.each<[string, string, string]>([
    ['an unknown id', 'nope', 'That workspace is gone.'],
    ['a built-in', 'kelvane', "Kelvane classic is one of Tunvale's own: it can be reset, not deleted."],
    ['the only own workspace', 'mine', "This is your only workspace of your own: it stays. Reset puts it back to a new install's layout."],
  ])('delete: %s is refused', (_name, id, refusal) => {
    const { store } = make();
    expect(store.delete(id)).toBe(refusal);
    expect(store.list().list).toHaveLength(7);
  });

  it('deleting the current own workspace makes My layout current and applies it', () => {
    const { store, layout } = make();
    store.list();
    layout.change({ browserWidth: 300 });
    store.saveAs('Wide', setupWith({ browserWidth: 200, tempoLane: true }));
    expect(layout.snapshot().tempoLane).toBe(true);
    expect(store.delete(store.current().id)).toBe('');
    expect(store.current().id).toBe('mine');
    expect(layout.snapshot()).toMatchObject({ browserWidth: 300, tempoLane: false });
  });

  it('deleting when mine is gone makes the first own workspace current', () => {
    const { store } = make({ workspaces: { current: 'b', list: [own('a', 'A'), own('b', 'B'), own('c', 'C')] } });
    expect(store.delete('b')).toBe('');
    expect(store.current().id).toBe('a');
    expect(store.delete('c')).toBe('');
    expect(store.current().id).toBe('a');
  });

  it('follows layout and bar changes in the current workspace, but not while applying one', () => {
    const { store, layout, bars, saved } = make();
    store.list();
    layout.change({ info: false });
    bars.change({ statusBar: false });
    expect(store.current()).toMatchObject({ layout: { info: false }, bars: { statusBar: false } });
    expect(saved().list.find((w) => w.id === 'mine')).toMatchObject({ layout: { info: false } });
    store.switchTo('jam');
    expect(store.list().list.find((w) => w.id === 'mine')!.layout.info).toBe(false);
    expect(store.current().layout).toEqual(store.list().list.find((w) => w.id === 'jam')!.base.layout);
    layout.change({ browser: false });
    expect(store.current().layout.browser).toBe(false);
    expect(store.current().base.layout.browser).toBe(true);
  });

  it('applies a workspace in order: layout and bars, key set, theme, practice mode', async () => {
    const order: string[] = [];
    const { store, layout } = make({}, {
      chooseKeySet: (id) => order.push(`keys ${id} (layout ${layout.snapshot().view})`),
      applyTheme: (id) => {
        order.push(`theme ${id}`);
        return Promise.reject('No theme neon');
      },
      openPracticeMode: () => order.push('practice'),
      onError: (failure) => order.push(`error ${String(failure)}`),
    });
    store.saveAs('Stage', setupWith({ view: 'session' }, { keySet: 'cubase', theme: 'neon', practiceMode: true }));
    await Promise.resolve();
    expect(order).toEqual(['keys cubase (layout session)', 'theme neon', 'practice', 'error No theme neon']);
    order.length = 0;
    store.switchTo('nothing');
    store.switchTo('write');
    expect(order).toEqual([]);
    expect(layout.snapshot().browser).toBe(true);
  });

  it('resets to the base, patches the current workspace and replaces setups', () => {
    const { store, layout } = make();
    store.list();
    layout.change({ overview: false });
    store.reset('mine');
    expect(layout.snapshot().overview).toBe(true);
    store.patchCurrent({ theme: 'sherbet', keySet: '  ' });
    expect([store.current().theme, store.current().keySet]).toEqual(['sherbet', null]);
    store.replaceSetup('write', setupWith({ tempoLane: true }));
    const write = store.list().list.find((w) => w.id === 'write')!;
    expect([write.layout.tempoLane, write.base.layout.tempoLane]).toEqual([true, false]);
    store.replaceSetup('mine', setupWith({ tempoLane: true }));
    expect([store.current().base.layout.tempoLane, layout.snapshot().tempoLane]).toEqual([true, true]);
    store.replaceSetup('mine', setupWith({ io: true }), false);
    expect([store.current().base.layout.io, store.current().layout.io]).toEqual([false, true]);
    expect(store.byIndex(6)!.id).toBe('mine');
  });
});

describe('the workspace file', () => {
  it('is two-space JSON with the key overrides only when there are any, and reads back', () => {
    const { store } = make();
    store.list();
    const text = store.exportText('jam')!;
    expect(text.split('\n').slice(0, 4)).toEqual(['{', '  "format": "tunvale-workspace",', '  "version": 1,', '  "name": "Jam",']);
    expect(JSON.parse(text)).not.toHaveProperty('keys');
    expect(JSON.parse(store.exportText('jam', {})!)).not.toHaveProperty('keys');
    const withKeys = JSON.parse(store.exportText('jam', { 'view.mixer': { keys: ['F3'] } })!);
    expect(withKeys.keys).toEqual({ 'view.mixer': { keys: ['F3'] } });
    expect(store.exportText('nope')).toBeNull();
    const parsed = parseFile(text);
    expect(parsed).toEqual({ name: 'Jam', setup: { layout: store.list().list[4]!.layout, bars: store.list().list[4]!.bars, practiceMode: false, theme: null, keySet: null }, keys: null });
  });

  it.each<[string, string, string]>([
    ['not JSON', '{"format": ', FILE_REFUSALS.unreadable],
    ['a huge file', ' '.repeat(MAX_WORKSPACE_TEXT) + '{}', FILE_REFUSALS.unreadable],
    ['deep nesting', '['.repeat(100_000) + ']'.repeat(100_000), FILE_REFUSALS.notWorkspace],
    ['a list', '[]', FILE_REFUSALS.notWorkspace],
    ['another format', '{"format": "tunvale-theme", "version": 1, "layout": {}}', FILE_REFUSALS.notWorkspace],
    ['version 2', '{"format": "tunvale-workspace", "version": 2, "layout": {}}', 'That workspace was made by a newer Tunvale: update Tunvale to use it.'],
    ['a version that is text', '{"format": "tunvale-workspace", "version": "1", "layout": {}}', FILE_REFUSALS.newer],
    ['no layout', '{"format": "tunvale-workspace", "version": 1, "layout": []}', 'That workspace file has no layout in it.'],
  ])('refuses %s', (_name, text, refusal) => {
    expect(parseFile(text)).toBe(refusal);
  });

  it('names an unnamed import, normalises its setup and caps its key overrides', () => {
    const parsed = parseFile(JSON.stringify({ format: 'tunvale-workspace', version: 1, name: ' \n ', layout: { browserWidth: -5 }, bars: 'x', practiceMode: 'yes', theme: 'x'.repeat(81), keySet: 'logic', keys: { 'view.mixer': { keys: ['F3'], free: Array(9).fill('M') } } }));
    expect(parsed).toEqual({
      name: 'Imported workspace',
      setup: { layout: { ...DEFAULT_LAYOUT, browserWidth: 170 }, bars: DEFAULT_BARS, practiceMode: false, theme: null, keySet: 'logic' },
      keys: { 'view.mixer': { keys: ['F3'] } },
    });
  });

  it.each<[string, unknown, unknown]>([
    ['400 entries are read', Object.fromEntries(Array.from({ length: 400 }, (_, i) => [`c.${i}`, { keys: ['A'] }])), 400],
    ['401 entries are not', Object.fromEntries(Array.from({ length: 401 }, (_, i) => [`c.${i}`, { keys: ['A'] }])), null],
    ['an id of 61 characters is dropped', { ['c'.repeat(61)]: { keys: ['A'] }, ['d'.repeat(60)]: { keys: ['A'] } }, 1],
    ['a key of 41 characters drops its list', { a: { keys: ['k'.repeat(41)], free: ['k'.repeat(40)] } }, { a: { free: ['k'.repeat(40)] } }],
    ['a list with a non-text drops', { a: { keys: ['A', 1] } }, null],
    ['the prototype is no entry', JSON.parse('{"__proto__": {"keys": ["A"]}}'), { ['__proto__']: { keys: ['A'] } }],
  ])('key overrides: %s', (_name, keys, expected) => {
    const read = readFileKeys(keys);
    if (typeof expected === 'number') expect(Object.keys(read!)).toHaveLength(expected);
    else expect(read === null ? null : JSON.parse(JSON.stringify(read))).toEqual(expected === null ? null : JSON.parse(JSON.stringify(expected)));
    if (read) expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
  });

  it('imports a file as a new workspace and applies it', () => {
    const { store, layout } = make();
    store.list();
    expect(store.importFile('{"format": "tunvale-workspace", "version": 1, "name": "Jam", "layout": {"tempoLane": true}}')).toBe('');
    expect(store.current().name).toBe('Jam 2');
    expect(layout.snapshot().tempoLane).toBe(true);
    expect(store.importFile('{}')).toBe(FILE_REFUSALS.notWorkspace);
  });

  it('reads any text without throwing, into a setup within range or a refusal', () => {
    const file = fc.record(
      { format: fc.oneof(fc.constant('tunvale-workspace'), fc.string()), version: fc.oneof(fc.constantFrom(0, 1, 2, 1.5), fc.anything()), name: fc.anything(), layout: fc.oneof(fc.dictionary(fc.string(), fc.anything()), fc.anything()), bars: fc.anything(), practiceMode: fc.anything(), theme: fc.anything(), keySet: fc.anything(), keys: fc.oneof(fc.dictionary(fc.string(), fc.record({ keys: fc.anything(), free: fc.array(fc.string(), { maxLength: 10 }) }, { requiredKeys: [] })), fc.anything()) },
      { requiredKeys: [] },
    );
    const text = fc.oneof(file.map((f) => JSON.stringify(f)), fc.json(), fc.string());
    const refusals = new Set(Object.values(FILE_REFUSALS));
    fc.assert(
      fc.property(text, (t) => {
        const parsed = parseFile(t);
        if (typeof parsed === 'string') {
          expect(refusals.has(parsed)).toBe(true);
          return;
        }
        expect(parsed.name.length).toBeGreaterThan(0);
        expect([...parsed.name].length).toBeLessThanOrEqual(40);
        expect(parsed.setup.layout.detailHeight >= 100 && parsed.setup.layout.detailHeight <= 4000).toBe(true);
        expect(typeof parsed.setup.practiceMode).toBe('boolean');
        if (parsed.keys) {
          expect(Object.keys(parsed.keys).length).toBeLessThanOrEqual(400);
          for (const [id, entry] of Object.entries(parsed.keys)) {
            expect([...id].length).toBeLessThanOrEqual(60);
            for (const list of [entry.keys, entry.free]) {
              if (list) expect(list.length <= 8 && list.every((k) => typeof k === 'string' && [...k].length <= 40)).toBe(true);
            }
          }
        }
      }),
      { numRuns: 400 },
    );
  });
});

describe('subscribers', () => {
  it('hear every change of the list', () => {
    const { store } = make();
    const heard = vi.fn();
    store.subscribe(heard);
    store.saveAs('A');
    store.rename(store.current().id, 'B');
    store.switchTo('jam');
    expect(heard).toHaveBeenCalledTimes(3);
  });
});
