import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import {
  CATEGORY_KEY,
  FAVOURITES_KEY,
  filterRigs,
  readCategory,
  readFavourites,
  toPeaks,
  rigList,
  rigTags,
  searchSections,
  songDisplayName,
  soundFolders,
  wavePath,
} from './sounds';
import type { Project } from '../generated/commands';
import { rigTarget, songSamples } from './SoundBrowser';
import { clashKey, canBuild, coverage, fretText, nameClashes, noteFret, noteLine, readAnalysis, type TakeNote } from './sampling';

describe('the stored category', () => {
  it.each([
    [null, 'Audio Effects'],
    ['Effects', 'Audio Effects'],
    ['Sounds', 'Sounds'],
    ['Songs & tabs', 'Songs & tabs'],
  ])('%s reads as %s', (stored, category) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem(CATEGORY_KEY, stored);
    expect(readCategory(storage)).toBe(category);
  });
});

describe('rigs', () => {
  it.each([
    ['Bass Drive', true, ['Bass', 'Crunch']],
    ['Clean Ambient', true, ['Clean', 'Ambient']],
    ['Crunch Lead', true, ['Crunch', 'High gain']],
    ['Modern High Gain', true, ['High gain']],
    ['Plain', true, []],
    ['Bass Drive', false, ['Mine']],
  ] as const)('%s (factory %s) carries %j', (name, factory, tags) => expect(rigTags(name, factory)).toEqual(tags));

  const reply = { user: ['My Tone'], factory: ['Clean Sparkle', 'Bass Drive', 'Lead Wall'] };
  it('lists user rigs then factory rigs with favourites first', () => {
    expect(rigList(reply, new Set(['f:Lead Wall', 'u:My Tone'])).map((r) => r.key)).toEqual(['u:My Tone', 'f:Lead Wall', 'f:Clean Sparkle', 'f:Bass Drive']);
  });

  it.each([
    ['All', '', ['My Tone', 'Clean Sparkle', 'Bass Drive', 'Lead Wall']],
    ['Crunch', '', ['Bass Drive']],
    ['Mine', '', ['My Tone']],
    ['Favourites', '', ['Lead Wall']],
    ['All', 'clean', ['Clean Sparkle']],
    ['All', 'favourite', ['Lead Wall']],
    ['All', 'chain preset', ['My Tone', 'Clean Sparkle', 'Bass Drive', 'Lead Wall']],
  ] as const)('tag %s with search "%s"', (tag, search, names) => {
    const favourites = new Set(['f:Lead Wall']);
    expect(filterRigs(rigList(reply, new Set()), tag, search, favourites).map((r) => r.name)).toEqual(names);
  });

  it('reads favourites from any stored text as keys', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.json()), (text) => {
        const storage = new MemoryStorage();
        storage.setItem(FAVOURITES_KEY, text);
        expect([...readFavourites(storage)].every((k) => k.startsWith('f:') || k.startsWith('u:'))).toBe(true);
      }),
    );
  });
});

describe('the search sections', () => {
  it('always lists four categories and the others only with results, in order', () => {
    expect(searchSections((c) => c === 'Rigs' || c === 'Sounds')).toEqual(['Tunvale instruments', 'Rigs', 'Instruments', 'Plug-ins', 'Sounds', 'Songs & tabs']);
  });
});

describe('sounds', () => {
  it('has sixteen families of eight programs and nine kits', () => {
    const all = soundFolders('');
    expect(all).toHaveLength(17);
    expect(all.slice(0, 16).every((f) => f.sounds.length === 8)).toBe(true);
    expect(all[3]!.sounds[5]).toEqual({ program: 29, name: 'Overdriven Guitar', family: 'Guitar' });
    expect(all[16]!.sounds.map((s) => s.program)).toEqual([0, 8, 16, 24, 25, 32, 40, 48, 56]);
  });

  it('keeps only folders with matches', () => {
    expect(soundFolders('overdriven').map((f) => [f.id, f.sounds.map((s) => s.name)])).toEqual([['Guitar', ['Overdriven Guitar']]]);
    expect(soundFolders('808').map((f) => f.id)).toEqual(['Drum kits']);
    expect(soundFolders('guitar').map((f) => f.id)).toEqual(['Guitar', 'Sound effects']);
  });
});

describe('songs and waveforms', () => {
  it.each([
    ['/m/Song.KVE', 'Song'],
    ['C:\\m\\Mix.tnv', 'Mix'],
    ['/m/old.ortle', 'old'],
    ['/m/score.gp5', 'score.gp5'],
  ])('%s shows as %s', (path, name) => expect(songDisplayName(path)).toBe(name));

  it('draws a stroke per bucket of the shorter list', () => {
    expect(wavePath({ min: [-1, -0.5, 0], max: [1, 0.5], seconds: 1 })).toEqual({ width: 2, d: 'M0 0V20M1 5V15' });
    fc.assert(
      fc.property(fc.array(fc.double()), fc.array(fc.double(), { maxLength: 5000 }), fc.double(), (min, max, seconds) => {
        const peaks = toPeaks({ file: 'a.wav', seconds, channels: 1, min, max });
        expect([...peaks.min, ...peaks.max].every((v) => v >= -1 && v <= 1)).toBe(true);
        expect([peaks.min.length, peaks.max.length]).toEqual([min.length, Math.min(max.length, 4096)]);
        expect(peaks.seconds >= 0).toBe(true);
      }),
    );
  });
});

const note = (key: number | null, cents: number | null, layer = 0): TakeNote => ({ key, cents, layer, name: 'E3', startSeconds: 0, peakDb: -6 });

describe('sampling', () => {
  it('puts key 52.4 on the string of open key 40 at fret 12', () => {
    expect(noteFret(52.4, 40)).toBe(12);
    expect([fretText(null, 40), fretText(38, 40), fretText(43, 40)]).toEqual(['re-record', 'below open string — check string or tuning', 'fret 3']);
    expect(noteLine(note(null, null, 1), 40)).toBe('E3 · re-record · ?¢ · L2');
  });

  it.each([
    [[note(43, 4)], 'detected'],
    [[note(43, 15)], 'review'],
    [[note(43, null), note(43.2, -10)], 'detected'],
    [[note(43, 3, 1)], 'missing'],
    [[], 'missing'],
  ] as const)('%# covers fret 3 soft as %s', (notes, status) => expect(coverage(notes, 40, 3, 0)).toBe(status));

  it.each([
    ['My Guitar!', [{ name: 'my guitar' }], true],
    ['  my-guitar ', [{ name: 'MY GUITAR' }], true],
    ['My Bass', [{ name: 'my guitar' }], false],
    ['Anything', 'not a list', false],
  ])('"%s" against %j clashes: %s', (name, listed, clash) => expect(nameClashes(name, listed)).toBe(clash));

  it('builds only with a name and a take per string, when not busy', () => {
    const five = new Map([0, 1, 2, 3, 4].map((s) => [s, {}]));
    expect(canBuild(false, 'Mine', 6, five)).toBe(false);
    expect(canBuild(false, 'Mine', 6, new Map([...five, [5, {}]]))).toBe(true);
    expect(canBuild(true, 'Mine', 5, five)).toBe(false);
    expect(canBuild(false, '  ', 5, five)).toBe(false);
  });

  it('reads any declared analysis with the length at least 0, layers in 0…2 and every number finite', () => {
    expect(clashKey('Ä b-1')).toBe('b1');
    // The back end writes a number that is not finite as null: the declared numbers may be null.
    const number = fc.oneof(fc.double(), fc.constant(null)) as fc.Arbitrary<number>;
    const note = fc.record(
      { startSeconds: number, endSeconds: number, key: fc.option(number), name: fc.option(fc.string()), cents: fc.option(number), peakDb: number, layer: number },
      { requiredKeys: ['startSeconds', 'endSeconds', 'peakDb', 'layer'] },
    );
    fc.assert(
      fc.property(number, fc.array(note, { maxLength: 8 }), (seconds, notes) => {
        const a = readAnalysis({ seconds, notes });
        expect(a.seconds >= 0 && Number.isFinite(a.seconds)).toBe(true);
        expect(a.notes).toHaveLength(notes.length);
        for (const n of a.notes) {
          expect(Number.isInteger(n.layer) && n.layer >= 0 && n.layer <= 2).toBe(true);
          expect([n.startSeconds, n.peakDb, n.key ?? 0, n.cents ?? 0].every(Number.isFinite)).toBe(true);
        }
      }),
    );
  });
});

describe('what the browser reads of the project settings', () => {
  // The project settings hold the tab tracks' set-ups at the top and every other track in their arrangement.
  const project: Project = {
    tracks: [{ id: 't-1', source: { type: 'sample', file: 'lead.wav', settings: {} } }, { id: 't-2', source: { type: 'builtIn' } }],
    arrangement: {
      audioTracks: [{ id: 'a-1', name: 'Vocal' }],
      midiTracks: [
        { id: 'm-1', name: 'Drums', source: { type: 'kit', pads: [{ key: 36, file: 'kick.wav' }, { key: 38 }, { key: 42, file: 'lead.wav' }] } },
        { id: 'm-2', name: '' },
      ],
      buses: [{ id: 'b-1', name: 'Verb' }],
    },
  };

  it('lists the samples of the tab set-ups and of the MIDI tracks, each once', () => {
    expect(songSamples(project)).toEqual(['lead.wav', 'kick.wav']);
    expect(songSamples(null)).toEqual([]);
  });

  it.each([
    [{ kind: 'audio', id: 'a-1' }, { audioTrack: 'a-1' }, 'Vocal'],
    [{ kind: 'midi', id: 'm-1' }, { midiTrack: 'm-1' }, 'Drums'],
    [{ kind: 'midi', id: 'm-2' }, { midiTrack: 'm-2' }, 'the selected track'],
    [{ kind: 'bus', id: 'b-1' }, { bus: 'b-1' }, 'Verb'],
    [{ kind: 'audio', id: 'gone' }, { audioTrack: 'gone' }, 'the selected track'],
    [null, { track: 2 }, 'Track 3'],
  ])('puts a rig for %j on %j, named %s', (lane, chain, name) => {
    expect(rigTarget(lane, project, 2)).toEqual({ chain, name });
  });
});
