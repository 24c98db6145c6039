// @vitest-environment node
// The browsers per keystroke: filtering and building the tree of 2,000 plug-ins, and the search
// over every category of the sound browser with a full library, each against a quarter of a
// 60 Hz frame (4 ms). Run by hand: npx vitest bench --run bench/browser.bench.ts (not in CI).

import { bench, describe } from 'vitest';
import { browserLists, type BrowserData } from '../src/browser/SoundBrowser';
import { buildTree, rowOf, type PluginInfo } from '../src/browser/pluginTree';
import { rigList } from '../src/browser/sounds';

const CATEGORIES = ['Fx|Reverb', 'Fx|Delay', 'Fx|Dynamics', 'Fx|EQ', 'Fx|Distortion', 'Fx|Modulation', 'Instrument|Synth', 'Fx|Analyzer', 'Fx'];
const FORMATS = ['vst3', 'vst2', 'clap', 'lv2'];
const WORDS = ['Silver', 'Vintage', 'Ocean', 'Hyper', 'Tube', 'Crystal', 'Iron', 'Velvet', 'Nova', 'Quantum'];

function plugins(count: number): PluginInfo[] {
  return Array.from({ length: count }, (_, i) => {
    const name = `${WORDS[i % 10]} ${WORDS[Math.floor(i / 10) % 10]} ${i}`;
    const format = FORMATS[i % 4]!;
    const raw = { format, path: `/usr/lib/${format}/p${i}`, cid: `cid-${i}`, name, vendor: `Vendor ${i % 37}`, kind: i % 7 === 0 ? 'instrument' : 'effect', categories: [CATEGORIES[i % 9]!] };
    return { ...raw, kind: raw.kind as 'effect' | 'instrument', included: i % 11 === 0 ? 'pack' : null, builtin: null, raw };
  });
}

const rows = plugins(2000).map((p) => rowOf(p, new Map(), new Map()));
const keystrokes = ['r', 're', 'rev', 'reve', 'rever', 'reverb'];
const timing = { time: 2000, warmupIterations: 50 };

describe('plug-in tree, 2,000 plug-ins', () => {
  let k = 0;
  bench(
    'filter and build per keystroke',
    () => {
      buildTree(rows, keystrokes[k++ % keystrokes.length]!, true);
    },
    timing,
  );
  bench(
    'a new list, without a search',
    () => {
      buildTree([...rows], '', true);
    },
    timing,
  );
});

const data: BrowserData = {
  ownPlugins: { plugins: plugins(4).map((p, i) => ({ ...p, builtin: `b${i}`, kind: 'instrument' })), builtins: new Map() },
  builtinInstruments: Array.from({ length: 8 }, (_, i) => ({ name: `Instrument ${i}`, kind: `k${i}` })),
  instruments: Array.from({ length: 20 }, (_, i) => ({ id: `i${i}`, name: `My guitar ${i}`, notes: 48, layers: 2 })),
  midiPorts: Array.from({ length: 8 }, (_, i) => `Synth port ${i}`),
  effects: Array.from({ length: 23 }, (_, i) => ({ name: `Effect ${i}`, kind: `fx.${i}`, group: WORDS[i % 10], description: 'Shapes the sound.' })),
  midiEffects: Array.from({ length: 8 }, (_, i) => ({ name: `MIDI effect ${i}`, kind: `midi.${i}`, group: 'MIDI' })),
  project: { tracks: Array.from({ length: 16 }, (_, i) => ({ source: { type: 'sample' as const, file: `/samples/s${i}.wav`, settings: {} } })) },
  recent: Array.from({ length: 10 }, (_, i) => `/songs/recent ${i}.kve`),
  library: Array.from({ length: 5000 }, (_, i) => ({ path: `/library/${i}.kve`, name: `${i}.kve`, title: `${WORDS[i % 10]} song ${i}`, artist: `Band ${i % 50}`, kind: 'Kelvane song', instrument: 'guitar' })),
  rigs: rigList({ user: Array.from({ length: 30 }, (_, i) => `My rig ${i}`), factory: Array.from({ length: 60 }, (_, i) => `${['Clean', 'Crunch', 'Lead', 'Bass Drive'][i % 4]} ${i}`) }, new Set()),
  favourites: new Set(),
};

describe('sound browser, every category', () => {
  let k = 0;
  const typed = ['c', 'cl', 'cle', 'clea', 'clean'];
  bench(
    'search per keystroke',
    () => {
      browserLists(data, typed[k++ % typed.length]!, 'All');
    },
    timing,
  );
});
