// The song dialogs' rules: field checks, tap tempo, the transpose preview, the track form with its
// presets, losses and moves, the region ratio and the polyrhythm and polymeter texts.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { fret, song, track } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import { REPO_ROOT } from '../testing/builtTools';
import { beatsSpaces, DialogTapTempo, droppedText, drumHint, intervalText, isError, repeatNote, transposedKey, transposePreview, wholeNumber, TRANSPOSE_ZERO } from './checks';
import { DRUM_KITS, GM_PROGRAMS } from './generalMidi';
import { FIRST_DRUM_KEY, GM_DRUMS } from './EffectDialogs';
import { dialogFor } from './host';
import { checkPolymeter, checkPolyrhythm, checkRegion, meterDefaults, polymeterPreview, polyRowText, portionText, referenceBar, selectedText } from './regions';
import {
  addTrackEdits,
  checkTrackForm,
  DEFAULT_KEY,
  KINDS,
  kindKey,
  moveEdits,
  newTrackForm,
  PRESETS_KEY,
  stepKey,
  trackForm,
  TuningPresets,
  withKind,
  type Kind,
} from './tracks';

describe('the whole-number check', () => {
  it.each([
    ['32', 1, 1000, 32],
    [' 7 ', 1, 1000, 7],
    ['-24', -24, 24, -24],
    ['+3', 0, 5, 3],
  ])('reads %j in %i…%i as %i', (text, min, max, value) => {
    expect(wholeNumber(text, min, max, 'X')).toBe(value);
  });

  it.each(['0', '', '  ', '1.5', '1e3', 'abc', '1001', '0x10', '12 bars'])('refuses %j for Number of bars with the sentence', (text) => {
    expect(wholeNumber(text, 1, 1000, 'Number of bars')).toEqual({ error: 'Number of bars must be a whole number from 1 to 1000.' });
  });

  it('never gives a number outside its range or one that is not whole', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.integer().map(String), fc.double().map(String)), fc.integer({ min: -3000, max: 3000 }), fc.nat(3000), (text, min, span) => {
        const got = wholeNumber(text, min, min + span, 'Field');
        if (isError(got)) expect(got.error).toBe(`Field must be a whole number from ${min} to ${min + span}.`);
        else {
          expect(Number.isInteger(got)).toBe(true);
          expect(got).toBeGreaterThanOrEqual(min);
          expect(got).toBeLessThanOrEqual(min + span);
        }
      }),
    );
  });

  it('gives a beats field its length in spaces', () => {
    expect(beatsSpaces({ beats: '4', fraction: 0 })).toBe(16);
    expect(beatsSpaces({ beats: '3', fraction: 3 })).toBe(15);
    expect(beatsSpaces({ beats: '0', fraction: 0 })).toBe(0);
    expect(beatsSpaces({ beats: '17', fraction: 0 })).toEqual({ error: 'Beats must be a whole number from 0 to 16.' });
  });
});

describe("the dialogs' tap tempo", () => {
  const taps = (times: number[]) => {
    const tap = new DialogTapTempo();
    return times.map((t) => tap.press(t));
  };

  it('counts from three presses and starts over after a 1200 ms gap', () => {
    expect(taps([0, 500, 1000, 2200]).map((r) => r.status)).toEqual(['Keep tapping…', 'One more…', '120 BPM', 'Keep tapping…']);
  });

  it.each([
    [[0, 400, 800, 1200, 1600], 150],
    [[0, 10, 20], 500],
    [[0, 1990, 3980], 30],
  ])('taps at %j give %i BPM (clamped to 30–500)', (times, bpm) => {
    expect(taps(times).at(-1)!.bpm).toBe(bpm);
  });

  it('starts over after more than 2 s even at a steady beat', () => {
    expect(taps([0, 2100, 4200]).map((r) => r.status)).toEqual(['Keep tapping…', 'Keep tapping…', 'Keep tapping…']);
  });
});

describe('the transpose preview', () => {
  it.each([
    [{ tonic: 9, minor: true }, 5, 'D minor'],
    [{ tonic: 0, minor: false }, 1, 'Db major'],
    [{ tonic: 0, minor: false }, 2, 'D major'],
    [{ tonic: 0, minor: false }, 6, 'F# major'],
    [{ tonic: 0, minor: false }, -2, 'Bb major'],
    [{ tonic: 4, minor: true }, -2, 'D minor'],
    [{ tonic: 9, minor: true }, 1, 'Bb minor'],
    [{ tonic: 0, minor: false }, 24, 'C major'],
  ])('moves %j by %i to %s', (key, n, name) => {
    expect(transposedKey(key, n)).toBe(name);
  });

  it.each([
    [1, 'up a half step (1 semitone)'],
    [-2, 'down a whole step (2 semitones)'],
    [6, 'up a tritone (6 semitones)'],
    [12, 'up an octave (12 semitones)'],
    [13, 'up an octave and a half step (13 semitones)'],
    [17, 'up an octave and a fourth (17 semitones)'],
    [-23, 'down an octave and a major seventh (23 semitones)'],
    [24, 'up two octaves (24 semitones)'],
  ])('names %i semitones "%s"', (n, text) => {
    expect(intervalText(n)).toBe(text);
  });

  const key = { key: 'A minor', tonic: 9, minor: true };
  it.each([
    [{ semitones: 5, offered: [0, 1], chosen: [0, 1], useCapo: false, key }, 'Every guitar and bass track moves up a fourth (5 semitones); tunings stay and chord names follow. Key: A minor → D minor.'],
    [{ semitones: 2, offered: [1], chosen: [1], useCapo: false, key: null }, 'The track moves up a whole step (2 semitones); tunings stay and chord names follow.'],
    [{ semitones: -1, offered: [0, 2, 3], chosen: [2], useCapo: false, key }, 'Track 3 moves down a half step (1 semitone); tunings stay and chord names follow.'],
    [{ semitones: 3, offered: [0, 1, 2], chosen: [0, 2], useCapo: true, key }, '2 tracks move up a minor third (3 semitones) by moving the capo up 3 frets; the tab stays as written.'],
    [{ semitones: -1, offered: [0], chosen: [0], useCapo: true, key }, 'The track moves down a half step (1 semitone) by moving the capo down 1 fret; the tab stays as written. Key: A minor → G# minor.'],
    [{ semitones: 0, offered: [0], chosen: [0], useCapo: false, key }, TRANSPOSE_ZERO],
    [{ semitones: 4, offered: [0], chosen: [], useCapo: false, key }, ''],
    [{ semitones: null, offered: [0], chosen: [0], useCapo: false, key }, ''],
  ])('%j previews %j', (input, text) => {
    expect(transposePreview(input)).toBe(text);
  });

  it('says what was dropped, and how many drum tracks are left alone', () => {
    expect(droppedText(0)).toBeNull();
    expect(droppedText(1)).toBe('1 note no longer fits on the neck (below the lowest string or past the top fret) and was left out. Undo brings it back.');
    expect(droppedText(3)).toBe('3 notes no longer fit on the neck (below the lowest string or past the top fret) and were left out. Undo brings them back.');
    expect([drumHint(0), drumHint(1), drumHint(2)]).toEqual(['', 'Drum tracks are left alone (1 drum track not listed).', 'Drum tracks are left alone (2 drum tracks not listed).']);
  });

  it('notes how often a closing repeat plays', () => {
    expect([repeatNote('3'), repeatNote('1'), repeatNote('0'), repeatNote('256'), repeatNote('x')]).toEqual(['The section plays 4 times.', 'The section plays 2 times.', '1 to 255.', '1 to 255.', '1 to 255.']);
  });
});

describe('the track form', () => {
  const guitar = (strings: number, fields = {}) => track({ strings, settings: { volume: 96, pan: 64, kind: { type: 'guitar', strings }, program: 27, midiChannel: -1 }, openKeys: Array.from({ length: strings }, (_, i) => 35 + i * 5), highestFret: 24, ...fields });

  it('asks once before a 7-string track loses the notes on its seventh string', () => {
    const s = song({ tracks: [guitar(7, { notes: [fret(0, 6, 3)] })] });
    const form = withKind(trackForm(s.tracks[0]!), { type: 'guitar', strings: 6 }, new TuningPresets(new MemoryStorage()), false);
    const first = checkTrackForm(s, 0, form, null);
    expect(first).toEqual({ ask: 'notes on the removed strings' });
    const second = checkTrackForm(s, 0, form, 'notes on the removed strings');
    expect(second).toEqual({ patch: { kind: { type: 'guitar', strings: 6 }, tuning: [40, 45, 50, 55, 59, 64] } });
  });

  it('names every loss, joined by "and"', () => {
    const t = guitar(7, { looseEffects: [[2, 6, '~']], hasTopText: true, topText: [[1, 'a']], hasBottomText: true, bottomText: [[0, ' ']] });
    const form = { ...withKind(trackForm(t), { type: 'guitar', strings: 6 }, new TuningPresets(null), false), topText: false, bottomText: false };
    // The bottom line holds only a space, so nothing is lost there.
    expect(checkTrackForm(song({ tracks: [t] }), 0, form, null)).toEqual({ ask: 'notes on the removed strings and the top text line' });
  });

  it('checks the numbers by label in order, the highest fret on the Main tab, then the channel', () => {
    const s = song({ tracks: [guitar(6), guitar(6, { settings: { volume: 96, pan: 64, midiChannel: 4 } })] });
    const form = trackForm(s.tracks[0]!);
    expect(checkTrackForm(s, 0, { ...form, pan: '128', volume: '-1' }, null)).toEqual({ error: 'Volume must be a whole number from 0 to 127.' });
    expect(checkTrackForm(s, 0, { ...form, pitchBend: '2401' }, null)).toEqual({ error: 'Pitch Bend must be a whole number from -2400 to 2400.' });
    expect(checkTrackForm(s, 0, { ...form, highestFret: '23' }, null)).toEqual({ error: 'Highest number must be a whole number from 24 to 99.', tab: 'main' });
    expect(checkTrackForm(s, 0, { ...form, midiChannel: 4 }, null)).toEqual({ error: 'Track 2 already uses MIDI channel 5. Choose another channel or Automatically assign.' });
    expect(checkTrackForm(s, 0, form, null)).toEqual({ patch: {} });
    expect(checkTrackForm(s, 0, { ...form, volume: '100', letsRing: false }, null)).toEqual({ patch: { volume: 100, letsRing: false } });
  });

  it('gives Add Track drums channel 10, program 0, highest number 99 and key numbers, as one step at the end', () => {
    const presets = new TuningPresets(new MemoryStorage());
    const form = withKind(newTrackForm(presets), KINDS.find((k) => k.label === 'Drums (6 lines)')!.kind, presets, true);
    expect([form.midiChannel, form.program, form.highestFret, form.displayMidiNumbers, form.tuning]).toEqual([9, 0, '99', true, [36, 40, 42, 46, 49, 51]]);
    const s = song({ tracks: [{}, {}] });
    const checked = checkTrackForm(s, null, form, null);
    expect('patch' in checked).toBe(true);
    const built = addTrackEdits(s, (checked as { patch: Record<string, unknown> }).patch);
    expect(built).toEqual({
      edits: [
        { op: 'addTrack', kind: { type: 'drums' }, after: null },
        {
          op: 'setTrackProps',
          track: 2,
          props: { volume: 96, pan: 64, reverb: 0, chorus: 0, modulation: 0, pitchBend: 0, transpose: 0, highestFret: 99, tuning: [36, 40, 42, 46, 49, 51], program: 0, letsRing: true, bank: 0, midiChannel: 9, displayMidiNumbers: true, topText: false, bottomText: false },
        },
      ],
    });
    expect(addTrackEdits(song({ tracks: Array.from({ length: 15 }, () => ({})) }), {})).toEqual({ error: 'A song holds at most 15 tracks.' });
  });

  it('turns a bass off ringing and an edited track into drums with 99 and key numbers', () => {
    const presets = new TuningPresets(null);
    const base = trackForm(guitar(6));
    expect(withKind(base, { type: 'bass', strings: 4 }, presets, false)).toMatchObject({ letsRing: false, tuning: [28, 33, 38, 43], program: 27 });
    expect(withKind({ ...base, highestFret: '30' }, { type: 'drums' }, presets, false)).toMatchObject({ highestFret: '99', displayMidiNumbers: true, midiChannel: -1 });
  });

  it.each([
    [[0, 1, 2], []],
    [[2, 0, 1], [{ op: 'moveTrack', from: 2, to: 0 }]],
    [[1, 0, 2], [{ op: 'moveTrack', from: 1, to: 0 }]],
    [[1, 2, 0], [{ op: 'moveTrack', from: 1, to: 0 }, { op: 'moveTrack', from: 2, to: 1 }]],
    [[3, 2, 1, 0], [{ op: 'moveTrack', from: 3, to: 0 }, { op: 'moveTrack', from: 3, to: 1 }, { op: 'moveTrack', from: 3, to: 2 }]],
  ])('turns the order %j into the moves %j', (order, edits) => {
    expect(moveEdits(order)).toEqual(edits);
    // Played on the old order, the moves give the new one.
    const working = order.map((_, i) => i);
    for (const e of edits) working.splice(e.to, 0, working.splice(e.from, 1)[0]!);
    expect(working).toEqual(order);
  });

  it('keeps a string key within 0–127', () => {
    expect([stepKey(0, -1), stepKey(127, 1), stepKey(40, -1)]).toEqual([0, 127, 39]);
  });
});

describe('the tuning presets', () => {
  const six: Kind = { type: 'guitar', strings: 6 };

  it('lists a user preset named like a built-in twice and deletes only the user one', () => {
    const storage = new MemoryStorage();
    const presets = new TuningPresets(storage);
    presets.savePreset(six, '  Drop D ', [38, 45, 50, 55, 59, 62]);
    expect(presets.presets(six).filter((x) => x.name === 'Drop D').map((x) => x.keys)).toEqual([
      [38, 45, 50, 55, 59, 64],
      [38, 45, 50, 55, 59, 62],
    ]);
    expect(presets.isUserPreset(six, 'Drop D')).toBe(true);
    presets.deletePreset(six, 'Drop D');
    expect(presets.presets(six).filter((x) => x.name === 'Drop D')).toHaveLength(1);
    // The emptied list is removed.
    expect(storage.getItem(`${PRESETS_KEY}guitar:6`)).toBeNull();
  });

  it('keeps lists per kind, strings 0 for banjo and drums, and resets both', () => {
    const storage = new MemoryStorage();
    const presets = new TuningPresets(storage);
    expect([kindKey({ type: 'banjo' }), kindKey({ type: 'drums' }), kindKey({ type: 'bass', strings: 5 })]).toEqual(['banjo:0', 'drums:0', 'bass:5']);
    presets.setDefault(six, [38, 45, 50, 55, 59, 64]);
    presets.savePreset(six, 'Mine', [40, 45, 50, 55, 59, 64]);
    presets.savePreset(six, 'Mine', [41, 45, 50, 55, 59, 64]);
    expect(presets.userPresets(six)).toEqual([{ name: 'Mine', keys: [41, 45, 50, 55, 59, 64] }]);
    expect(presets.defaultTuning(six)).toEqual([38, 45, 50, 55, 59, 64]);
    expect(presets.defaultTuning({ type: 'guitar', strings: 7 })).toEqual([35, 40, 45, 50, 55, 59, 64]);
    presets.reset(six);
    expect([storage.getItem(`${PRESETS_KEY}guitar:6`), storage.getItem(`${DEFAULT_KEY}guitar:6`)]).toEqual([null, null]);
    expect(presets.defaultTuning(six)).toEqual([40, 45, 50, 55, 59, 64]);
  });

  it('reads any stored text as a list of fitting presets and a fitting default, never throwing', () => {
    const kinds = KINDS.map((k) => k.kind);
    fc.assert(
      fc.property(fc.constantFrom(...kinds), fc.oneof(fc.string(), fc.json(), fc.array(fc.record({ name: fc.oneof(fc.string(), fc.integer()), keys: fc.array(fc.integer({ min: -5, max: 140 }), { maxLength: 9 }) })).map((v) => JSON.stringify(v))), fc.oneof(fc.string(), fc.json(), fc.array(fc.integer({ min: -5, max: 140 }), { maxLength: 9 }).map((v) => JSON.stringify(v))), (kind, list, fallback) => {
        const storage = new MemoryStorage();
        storage.setItem(PRESETS_KEY + kindKey(kind), list);
        storage.setItem(DEFAULT_KEY + kindKey(kind), fallback);
        const presets = new TuningPresets(storage);
        const n = kind.type === 'banjo' ? 5 : kind.type === 'drums' ? 6 : kind.strings;
        for (const x of presets.userPresets(kind)) {
          expect(typeof x.name).toBe('string');
          expect(x.keys).toHaveLength(n);
          expect(x.keys.every((k) => Number.isInteger(k) && k >= 0 && k <= 127)).toBe(true);
        }
        const tuning = presets.defaultTuning(kind);
        expect(tuning).toHaveLength(n);
        expect(tuning.every((k) => Number.isInteger(k) && k >= 0 && k <= 127)).toBe(true);
      }),
    );
  });

  it('reads nothing when storage fails', () => {
    const storage = new MemoryStorage();
    storage.setItem(`${PRESETS_KEY}guitar:6`, JSON.stringify([{ name: 'A', keys: [1, 2, 3, 4, 5, 6] }]));
    storage.failReads = true;
    expect(new TuningPresets(storage).presets(six)).toHaveLength(12);
  });
});

describe('the General MIDI names', () => {
  it("are the song model's program names, in order, and the GS kits", () => {
    const source = readFileSync(path.join(REPO_ROOT, 'libs/core/src/song/general_midi.cpp'), 'utf8');
    const table = /gm_program_names\s*=\s*\{([\s\S]*?)\};/.exec(source)![1]!;
    const names = [...table.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
    expect(names).toHaveLength(128);
    expect(GM_PROGRAMS).toEqual(names);
    expect(DRUM_KITS.map(([p]) => p)).toEqual([0, 8, 16, 24, 25, 32, 40, 48, 56]);
    // The drum keys' names, key 35 first.
    const drums = /gm_percussion_names\s*=\s*\{([\s\S]*?)\};/.exec(source)![1]!;
    expect(GM_DRUMS).toEqual([...drums.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]));
    expect(GM_DRUMS).toHaveLength(81 - FIRST_DRUM_KEY + 1);
  });
});

describe('the region, polyrhythm and polymeter rules', () => {
  const region = (n: number, fields = {}) => ({ song: song({ tracks: [{ spaces: 64, ...fields }] }), region: { track: 0, from: 0, to: n } });

  it('takes 4 spaces as a triplet and refuses 5', () => {
    const four = region(4);
    expect(checkRegion(four.song, four.region, 'triplet', '', '', null)).toEqual({ edit: { op: 'setTimeRegion', track: 0, from: 0, to: 4, spaces: 3, inTimeOf: 2 } });
    const five = region(5);
    expect(checkRegion(five.song, five.region, 'triplet', '', '', null)).toEqual({ error: 'Select a multiple of 2 spaces (5 are selected).' });
    expect(checkRegion(region(3).song, { track: 0, from: 0, to: 1 }, 'custom', '3', '2', null)).toEqual({ error: 'Select a multiple of 2 spaces (1 is selected).' });
  });

  it('asks to reduce 6:4 and uses 3:2 on the second OK', () => {
    const r = region(8);
    const first = checkRegion(r.song, r.region, 'custom', '6', '4', null);
    expect(first).toEqual({ ask: '6:4 reduces to 3:2. Press OK again to use 3:2.', ratio: '6:4' });
    expect(checkRegion(r.song, r.region, 'custom', '6', '4', '6:4')).toEqual({ edit: { op: 'setTimeRegion', track: 0, from: 0, to: 8, spaces: 3, inTimeOf: 2 } });
    // Another ratio after the question asks again.
    expect(checkRegion(r.song, r.region, 'custom', '4', '2', '6:4')).toMatchObject({ ratio: '4:2' });
  });

  it.each([
    ['1', '1', 'The first number must be a whole number from 2 to 16.'],
    ['5', '0', 'The second number must be a whole number from 1 to 99.'],
    ['3', '4', 'The first number must be greater than the second.'],
  ])('refuses the custom ratio %s:%s', (a, b, sentence) => {
    const r = region(4);
    expect(checkRegion(r.song, r.region, 'custom', a, b, null)).toEqual({ error: sentence });
  });

  it('refuses a region that would pass 32,000 columns', () => {
    const r = { song: song({ tracks: [{ spaces: 31990 }] }), region: { track: 0, from: 0, to: 16 } };
    expect(checkRegion(r.song, r.region, 'custom', '16', '1', null)).toEqual({ error: 'That would pass the limit of 32,000 spaces per track.' });
  });

  it('describes the selection and the remove dialog portion', () => {
    expect([selectedText(1, 0), selectedText(6, 2)]).toEqual(['1 space is selected on track 1.', '6 spaces are selected on track 3.']);
    const t = track({ regions: [{ from: 4, to: 7, spaces: 3, inTimeOf: 2 }] });
    expect([portionText(t, 5), portionText(t, 8)]).toEqual(['Only the portion under the cursor (3 spaces in the time of 2)', 'Only the portion under the cursor (the group)']);
  });

  it.each([
    [{ notes: '3', beats: '2' }, '3 notes every 2 beats (a tuplet)'],
    [{ notes: '1', beats: '1' }, '1 note every beat'],
    [{ notes: '4', beats: '1' }, '4 notes every beat'],
    [{ notes: '2', beats: '3' }, '2 notes every 3 beats'],
    [{ notes: '0', beats: '3' }, ''],
  ])('describes the polyrhythm row %j as %j', (row, text) => {
    expect(polyRowText(row)).toBe(text);
  });

  it('checks the polyrhythm rows and inserts after the cursor bar', () => {
    const s = song({ tracks: [{ spaces: 48 }, { spaces: 48 }], bars: [0, 16, 28, 48] });
    const ref = referenceBar(s, { track: 0, s: 20, g: 0 });
    expect(ref).toEqual({ bar: 1, length: 12, after: 28, before: 16 });
    const rows = [
      { use: true, notes: '3', beats: '2', string: 1, fret: 'X' },
      { use: false, notes: '99', beats: '1', string: 0, fret: '1' },
    ];
    expect(checkPolyrhythm(ref, 'after', '2', rows)).toEqual({ args: { at: 28, bars: 2, barSpaces: 12, parts: [{ track: 0, pulses: 3, beats: 2, string: 1, fret: null }] } });
    expect(checkPolyrhythm(ref, 'before', '2', [{ ...rows[0]!, fret: '100' }])).toEqual({ error: 'Track 1 fret must be a whole number from 0 to 99. (or x for a muted hit)' });
    expect(checkPolyrhythm(ref, 'before', '65', rows)).toEqual({ error: 'Number of bars must be a whole number from 1 to 64.' });
    expect(checkPolyrhythm(ref, 'before', '1', [{ ...rows[0]!, use: false }])).toEqual({ error: 'Tick at least one track.' });
  });

  it.each([
    [[{ beats: '4', unit: 4 }, { beats: '5', unit: 8 }], '1', 'Lines up after 5 bars of 4/4 = 8 bars of 5/8.'],
    [[{ beats: '4', unit: 4 }, { beats: '3', unit: 16 }], '1', 'Lines up after 3 bars of 4/4 = 16 bars of 3/16.'],
    [[{ beats: '4', unit: 4 }, { beats: '5', unit: 8 }, { beats: '4', unit: 4 }], '3', 'Lines up after 5 bars of 4/4 = 8 bars of 5/8, 3 times.'],
    [[{ beats: '4', unit: 4 }, { beats: '0', unit: 8 }], '1', 'Each time signature must fit the 16th grid.'],
  ])('previews the polymeter %j', (rows, repeats, text) => {
    expect(polymeterPreview(rows, repeats)).toBe(text);
  });

  it('defaults the second track to 5/8 and checks the meters before inserting', () => {
    const s = song({ tracks: [{}, {}, {}], bars: [0, 12, 24] });
    const ref = referenceBar(s, { track: 0, s: 0, g: 0 });
    expect(meterDefaults(s, ref)).toEqual([
      { beats: '3', unit: 4 },
      { beats: '5', unit: 8 },
      { beats: '3', unit: 4 },
    ]);
    expect(checkPolymeter(ref, 'before', '2', meterDefaults(s, ref))).toEqual({
      args: {
        at: 0,
        cycles: 2,
        meters: [
          { track: 0, beats: 3, unit: 4 },
          { track: 1, beats: 5, unit: 8 },
          { track: 2, beats: 3, unit: 4 },
        ],
      },
    });
    expect(checkPolymeter(ref, 'after', '17', [])).toEqual({ error: 'Repeats must be a whole number from 1 to 16.' });
    expect(checkPolymeter(ref, 'after', '1', [{ beats: '65', unit: 4 }])).toEqual({ error: 'Track 1 beats must be a whole number from 1 to 64.' });
  });
});

describe('which dialog a menu action opens', () => {
  it('offers removal inside a region, else takes the region from the selection', () => {
    const s = song({ tracks: [{ regions: [{ from: 4, to: 7, spaces: 3, inTimeOf: 2 }], x: [0, 1, 2, 3, 4, 4.667, 5.333, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15] }] });
    expect(dialogFor('insert.region', s, { track: 0, s: 5, g: 0 }, null)).toEqual({ dialog: { kind: 'removeRegion', track: 0, space: 5 } });
    expect(dialogFor('insert.region', s, { track: 0, s: 9, g: 0 }, null)).toEqual({ error: 'Select the spaces for the region first: hold Shift and move, or drag.' });
    expect(dialogFor('insert.region', s, { track: 0, s: 9, g: 0 }, { anchor: { track: 0, s: 8, g: 0 }, focus: { track: 0, s: 11, g: 0 } })).toEqual({ dialog: { kind: 'region', track: 0, from: 8, to: 12 } });
  });

  it('starts Recreate Bar Lines at the first space of the cursor bar', () => {
    const s = song({ tracks: [{ spaces: 32 }] });
    expect(dialogFor('song.recreateBars', s, { track: 0, s: 21, g: 2 }, null)).toEqual({ dialog: { kind: 'recreateBars' }, cursor: { track: 0, s: 16, g: 2 } });
    expect(dialogFor('song.lyrics', s, { track: 0, s: 0, g: 0 }, null)).toEqual({ dialog: { kind: 'lyrics' } });
    expect(dialogFor('view.zoomIn', s, { track: 0, s: 0, g: 0 }, null)).toBeNull();
  });

  it('opens Track Effects ticking the kind of its opener, or on the controllers tab', () => {
    const s = song({ tracks: [{ spaces: 32 }] });
    const at = { track: 0, s: 0, g: 0 };
    const cases: Array<[string, unknown]> = [
      ['insert.tempoChange', { check: 'tempo', tab: null }],
      ['insert.instrumentChange', { check: 'instrument', tab: null }],
      ['insert.volumeChange', { check: 'volume', tab: null }],
      ['insert.controllerChange', { check: null, tab: 'controllers' }],
      ['tab.trackEffects', { check: null, tab: null }],
    ];
    for (const [id, opened] of cases) expect([id, dialogFor(id, s, at, null)]).toEqual([id, { dialog: { kind: 'trackEffects', ...(opened as object) } }]);
  });
});
