import fc from 'fast-check';
import type { BuiltinPluginEntry, BundledCredit, PluginListEntry } from '../generated/commands';
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import {
  TREE_KEY,
  buildTree,
  classify,
  folderLabel,
  folderOpen,
  toBuiltins,
  toCredits,
  readOpenFolders,
  toPluginList,
  rowOf,
  statusLines,
  toggledFolders,
  type PluginInfo,
  type StatusState,
  type TreeNode,
} from './pluginTree';
import { requestId } from './PluginPopout';

const pack = (fields: Partial<BundledCredit>): BundledCredit => ({
  id: '', name: '', kind: 'effect', by: '', licence: '', licenceText: '', version: '', website: '', source: '', standsFor: '', section: '', group: '', blurb: '', description: '', plugins: [], ...fields,
});
const builtin = (fields: Partial<BuiltinPluginEntry>): BuiltinPluginEntry => ({
  id: '', name: '', kind: 'instrument', vendor: 'Tunvale', by: '', copyright: '', licence: '', licenceText: '', version: '', source: '', sourcePublished: false, blurb: '', description: '', hasGuide: false, components: [], ...fields,
});
const info = (over: Partial<PluginInfo> & { name: string }): PluginInfo => {
  const base = { format: 'vst3', path: `/p/${over.name}.vst3`, cid: over.name, vendor: 'Acme', kind: 'effect' as const, categories: [], included: null, builtin: null };
  const all = { ...base, ...over };
  return { ...all, raw: { ...all } };
};

describe('classifying a plug-in without credits', () => {
  it.each([
    ['effect', ['Fx', 'Reverb|Delay'], 'Effects', 'Reverb'],
    ['effect', ['Fx|Delay'], 'Effects', 'Delay'],
    ['effect', ['Compressor'], 'Effects', 'Dynamics'],
    ['effect', ['EQ'], 'Effects', 'EQ & Filter'],
    ['effect', ['Amp Sim'], 'Effects', 'Distortion & Saturation'],
    ['effect', ['Phaser'], 'Effects', 'Modulation'],
    ['effect', ['Pitch Shift'], 'Effects', 'Pitch'],
    ['effect', ['Stereo'], 'Effects', 'Spatial'],
    ['effect', ['Mastering'], 'Effects', 'Mastering'],
    ['effect', ['Restoration'], 'Utilities', 'Restoration'],
    ['effect', ['Analyzer'], 'Utilities', 'Tools'],
    ['effect', ['Generator'], 'Utilities', 'Generators'],
    ['effect', ['Fx'], 'Effects', 'Other effects'],
    ['instrument', ['Instrument|Sampler'], 'Instruments', 'Samplers'],
    ['instrument', ['Drum'], 'Instruments', 'Drums'],
    ['instrument', ['Organ'], 'Instruments', 'Keys'],
    ['instrument', ['Instrument|Synth'], 'Instruments', 'Synths'],
    ['instrument', [], 'Instruments', 'Other instruments'],
    ['other', ['Reverb'], 'Utilities', 'Other'],
  ] as const)('%s %j → %s › %s', (kind, categories, section, group) => expect(classify(kind, categories)).toEqual({ section, group }));
});

describe('the row data', () => {
  const credits = toCredits({
    plugins: [pack({ id: 'pack', by: 'Pack Folk', section: 'Effects', group: 'Pack group', blurb: 'Pack blurb', plugins: [{ name: 'Own', section: '', group: 'Own group', blurb: 'Own blurb', description: '' }] })],
    problems: [],
  });
  const builtins = toBuiltins({ plugins: [builtin({ id: 'fern', by: 'Tunvale', blurb: 'A synth', description: 'Wavetables', hasGuide: true })], problems: [] });
  it.each([
    ['built-in', info({ name: 'Fern', kind: 'instrument', builtin: 'fern', categories: ['Synth'] }), 'Tunvale instruments', '', 'A synth'],
    ['per-plug-in pack entry', info({ name: 'Own', included: 'pack', categories: ['Reverb'] }), 'Effects', 'Own group', 'Own blurb'],
    ['pack entry', info({ name: 'Other', included: 'pack', categories: ['Reverb'] }), 'Effects', 'Pack group', 'Pack blurb'],
    ['unknown pack', info({ name: 'Lost', included: 'gone', categories: ['Reverb'] }), 'Effects', 'Reverb', ''],
    ['classification', info({ name: 'Mine', categories: ['Delay'] }), 'Effects', 'Delay', ''],
  ])('%s', (_, plugin, section, group, blurb) => {
    const row = rowOf(plugin, credits, builtins);
    expect([row.section, row.group, row.blurb]).toEqual([section, group, blurb]);
  });

  it('searches name, vendor, format and its label, credits, section, group, blurb and categories', () => {
    const row = rowOf(info({ name: 'Own', vendor: 'Vend', included: 'pack', categories: ['Spring'] }), credits, builtins);
    for (const word of ['own', 'vend', 'vst3', 'pack folk', 'own group', 'own blurb', 'spring', 'effects']) expect(row.words).toContain(word);
  });
});

const shape = (nodes: TreeNode[]): unknown => nodes.map((n) => [n.id, n.label, n.count, n.entries.map((e) => `${e.info.name}/${e.info.format}`), shape(n.children)]);

describe('the tree', () => {
  const rows = [
    info({ name: 'Zeta', kind: 'instrument', builtin: 'z' }),
    info({ name: 'Alpha', kind: 'instrument', builtin: 'a' }),
    info({ name: 'émile', format: 'lv2', vendor: '' }),
    info({ name: 'Emile', format: 'vst3', vendor: 'beta' }),
    info({ name: 'Emile', format: 'clap', vendor: 'Alpha' }),
    info({ name: 'Bundled', included: 'pack', categories: ['Reverb'] }),
    info({ name: 'Tool', included: 'pack', categories: ['Analyzer'] }),
    info({ name: 'Keys', included: 'pack', kind: 'instrument', categories: ['Piano'] }),
    info({ name: 'Odd', format: 'aax' }),
  ].map((p) => rowOf(p, new Map(), new Map()));

  it('keeps built-ins in list order, orders sections, formats and vendors, and names the nodes', () => {
    expect(shape(buildTree(rows, '', true))).toEqual([
      ['tunvale', 'Tunvale instruments', 2, ['Zeta/vst3', 'Alpha/vst3'], []],
      [
        'included',
        'Included with Tunvale',
        3,
        [],
        [
          ['included/Effects', 'Effects', 1, [], [['included/Effects/Reverb', 'Reverb', 1, ['Bundled/vst3'], []]]],
          ['included/Utilities', 'Utilities', 1, [], [['included/Utilities/Tools', 'Tools', 1, ['Tool/vst3'], []]]],
          ['included/Instruments', 'Instruments', 1, [], [['included/Instruments/Keys', 'Keys', 1, ['Keys/vst3'], []]]],
        ],
      ],
      [
        'user',
        'User VSTs',
        4,
        [],
        [
          ['user/vst3', 'VST3', 1, [], [['user/vst3/beta', 'beta', 1, ['Emile/vst3'], []]]],
          ['user/clap', 'CLAP', 1, [], [['user/clap/Alpha', 'Alpha', 1, ['Emile/clap'], []]]],
          ['user/lv2', 'LV2', 1, [], [['user/lv2/Unknown vendor', 'Unknown vendor', 1, ['émile/lv2'], []]]],
          ['user/aax', 'AAX', 1, [], [['user/aax/Acme', 'Acme', 1, ['Odd/aax'], []]]],
        ],
      ],
    ]);
  });

  it('sorts names at base sensitivity, then by format', () => {
    const flat = rowsOf(buildTree(rows.filter((r) => r.info.name.toLowerCase().includes('mile')).map((r) => ({ ...r, info: { ...r.info, vendor: 'Same' } })), '', true));
    expect(flat).toEqual(['Emile/vst3', 'Emile/clap', 'émile/lv2']);
  });

  it('leaves out instruments when not offered, rows that do not match, and empty nodes', () => {
    expect(buildTree(rows, '', false).map((n) => n.id)).toEqual(['included', 'user']);
    expect(shape(buildTree(rows, 'reverb', true))).toEqual([['included', 'Included with Tunvale', 1, [], [['included/Effects', 'Effects', 1, [], [['included/Effects/Reverb', 'Reverb', 1, ['Bundled/vst3'], []]]]]]]);
    expect(buildTree(rows, 'nothing like it', true)).toEqual([]);
  });

  it('labels a folder with its count', () => {
    expect([folderLabel('LV2', 1), folderLabel('LV2', 3)]).toEqual(['LV2, 1 plugin', 'LV2, 3 plugins']);
  });
});

function rowsOf(nodes: TreeNode[]): string[] {
  return nodes.flatMap((n) => [...rowsOf(n.children), ...n.entries.map((e) => `${e.info.name}/${e.info.format}`)]);
}

describe('the open folders', () => {
  it.each([
    ['{"a":1}', false, true],
    ['not json', false, true],
    ['["user"]', true, true],
    ['["user","tunvale:closed"]', true, false],
  ])('%s opens user %s and tunvale %s', (stored, user, tunvale) => {
    const storage = new MemoryStorage();
    storage.setItem(TREE_KEY, stored);
    const open = readOpenFolders(storage);
    expect([folderOpen(open, 'user', ''), folderOpen(open, 'tunvale', '')]).toEqual([user, tunvale]);
  });

  it('opens every folder while a search is typed and keeps the set as it was', () => {
    const open = new Set<string>();
    expect(folderOpen(open, 'user/lv2', 'reverb')).toBe(true);
    expect(toggledFolders(open, 'user/lv2', 'reverb')).toBe(open);
    expect([...toggledFolders(open, 'tunvale', '')]).toEqual(['tunvale:closed']);
    expect([...toggledFolders(new Set(['user', 'tunvale:closed']), 'tunvale', '')]).toEqual(['user']);
  });

  it('reads any stored text as a set of texts', () => {
    fc.assert(
      fc.property(fc.string({ maxLength: 300 }), (text) => {
        const storage = new MemoryStorage();
        storage.setItem(TREE_KEY, text);
        const open = readOpenFolders(storage);
        expect([...open].every((id) => typeof id === 'string')).toBe(true);
      }),
    );
  });
});

describe('the plug-in list as the tree holds it', () => {
  const entry = (fields: Partial<PluginListEntry>): PluginListEntry => ({ format: 'vst3', path: '/p/x.vst3', cid: 'c', name: '', vendor: '', version: '1', kind: 'effect', categories: [], ...fields });
  const list = (plugins: PluginListEntry[]) => toPluginList({ plugins, skipped: [], folders: [{ path: '', standard: true }, { path: '/p', standard: false }], scanning: false });

  it('drops entries without format or path, names a nameless one by its file and takes an unknown kind as other', () => {
    expect(list([entry({ path: '' }), entry({ format: '' }), entry({ format: 'lv2', path: '/x', kind: 'weird' })])).toMatchObject({
      plugins: [{ format: 'lv2', kind: 'other', name: 'x', included: null, builtin: null }],
      folders: [{ path: '/p', standard: false }],
    });
  });

  it('keeps every kind one of three and at most 64 categories, whatever the list holds', () => {
    fc.assert(
      fc.property(fc.array(fc.record({ format: fc.string(), path: fc.string(), kind: fc.string(), categories: fc.array(fc.string(), { maxLength: 100 }) })), (entries) => {
        const held = list(entries.map(entry));
        expect(held.plugins.every((p) => p.format !== '' && p.path !== '' && ['effect', 'instrument', 'other'].includes(p.kind) && p.categories.length <= 64)).toBe(true);
      }),
    );
  });
});

describe('the status lines', () => {
  const base: StatusState = { inserting: false, error: '', loaded: true, busy: null, scanning: false, scanFound: null, foldersSaved: false, total: 3, shown: 3, creditsFailed: false, hasIncluded: false };
  it.each([
    [{ loaded: false }, ['Loading plugins…']],
    [{ inserting: true, error: 'Nope.' }, ['Loading plugin…', 'Nope.']],
    [{ scanning: true, total: 0, shown: 0 }, ['Scanning plugins…']],
    [{ busy: 'folders' }, ['Saving search folders…']],
    [{ busy: 'refresh' }, ['Refreshing list…']],
    [{ scanFound: 12 }, ['Scan complete · 12 plugins found.']],
    [{ total: 0, shown: 0 }, ['No plugins found.']],
    [{ shown: 0 }, ['No plugins match your search.']],
    [{ creditsFailed: true, hasIncluded: true }, ['Author credits are unavailable. Refresh list to try again.']],
    [{ foldersSaved: true }, ['Folders saved. Rescan to update the plugin list.']],
  ] as Array<[Partial<StatusState>, string[]]>)('%j', (over, lines) => expect(statusLines({ ...base, ...over })).toEqual(lines));
});

describe('the request id', () => {
  it('is the time in base 36, a dash and six base-36 characters', () => {
    expect(requestId(36 ** 3, (b) => b.fill(35))).toBe('1000-zzzzzz');
    fc.assert(
      fc.property(fc.nat(), (now) => {
        expect(requestId(now)).toMatch(/^[0-9a-z]+-[0-9a-z]{6}$/);
      }),
    );
  });
});
