// The rules of the track effects, automation point, lyrics, chord and lesson link dialogs.

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { effectChange, fret, song, trackSettings } from '../tab/testing/songs';
import { catalogOf, pluginParam } from '../testing/replies';
import { exportTitle, effectEdits, effectChoices, noteVelocity, offeredParams, openEffects, packInstrument, pluginParams, pointValue, tick, unpackInstrument, velocityButton, type EffectKind, type ParamSpec } from './effects';
import { formatStartTime, isVideoId, lessonEntry, lessonsFromRows, parseStartTime, rowFromForm, rowsFromLessons, shortLink, teachesChoices, videoIdOf, LINK_PROBLEMS, type LessonRow } from './lessons';
import { chordChange, chordsInside, lyricsCount, lyricsText, lyricsWarning, namedText, rangeLabel, sameWords, syllables, trackWordsMap } from './words';

describe('the Track Effects form', () => {
  const withEffects = (effects: Array<{ s: number; kind: EffectKind; value: number }>, settings = {}) => {
    const s = song({ tracks: [{ spaces: 32 }] });
    s.tracks[0]!.effects = effects.map((e) => effectChange({ ...e, letter: 'T' }));
    s.tracks[0]!.settings = trackSettings({ volume: 100, pan: 40, program: 25, letsRing: true, ...settings });
    return s;
  };

  it('opens on the tab and ticks that the check and the present kinds ask for', () => {
    const s = withEffects([{ s: 3, kind: 'volume', value: 80 }]);
    const pan = openEffects(s, { track: 0, s: 3 }, 'pan', null);
    expect(pan.tab).toBe('controllers');
    expect(pan.form.ticked.pan).toBe(true);
    expect(pan.form.ticked.volume).toBe(true);
    expect(pan.form.values.volume).toBe('80');
    expect(pan.form.values.pan).toBe('40');
    const plain = openEffects(s, { track: 0, s: 5 }, null, null);
    expect(plain.tab).toBe('general');
    expect(Object.values(plain.form.ticked).some(Boolean)).toBe(false);
    expect(plain.form.values.volume).toBe('100');
    expect(openEffects(s, { track: 0, s: 5 }, 'pan', 'general').tab).toBe('general');
  });

  it('starts the tempo from the map and the instrument from the last change before the cursor', () => {
    const s = withEffects([{ s: 2, kind: 'instrument', value: 30 | 0x80 }]);
    s.tempo = 120;
    s.tempoMap = [
      [0, 120],
      [4, 90],
      [20, 150],
    ];
    const at = openEffects(s, { track: 0, s: 8 }, 'instrument', null);
    expect(at.form.values.tempo).toBe('90');
    expect(at.form.values.instrument).toBe('30');
    // Ringing comes from the track when the change is not here.
    expect(at.form.letsRing).toBe(true);
    const here = openEffects(s, { track: 0, s: 2 }, null, null);
    expect(here.form.letsRing).toBe(false);
    expect(openEffects(s, { track: 0, s: 1 }, null, null).form.values.instrument).toBe('25');
  });

  it('packs an instrument change: program 30, no ring, bank 5 is 34206', () => {
    expect(packInstrument({ program: 30, letsRing: false, bank: 5 })).toBe(34206);
    expect(unpackInstrument(34206)).toEqual({ program: 30, letsRing: false, bank: 5 });
    expect(packInstrument({ program: 127, letsRing: true, bank: null })).toBe(127);
    fc.assert(fc.property(fc.integer({ min: 0, max: 127 }), fc.boolean(), fc.option(fc.integer({ min: 0, max: 127 })), (program, letsRing, bank) => {
      expect(unpackInstrument(packInstrument({ program, letsRing, bank }))).toEqual({ program, letsRing, bank });
    }));
    const s = withEffects([]);
    const open = openEffects(s, { track: 0, s: 0 }, 'instrument', null);
    const form = { ...open.form, values: { ...open.form.values, instrument: '30' }, letsRing: false, selectBank: true, bank: '5' };
    expect(effectEdits(0, 0, form, open.present)).toEqual({ edits: [{ op: 'setTrackEffect', track: 0, space: 0, kind: 'instrument', value: 34206 }], used: ['instrument'] });
  });

  it('removes unticked present kinds first, sets only new or changed values, and checks by label', () => {
    const s = withEffects([
      { s: 4, kind: 'volume', value: 80 },
      { s: 4, kind: 'pan', value: 10 },
    ]);
    const open = openEffects(s, { track: 0, s: 4 }, null, null);
    const unticked = tick(open.form, 'volume', false);
    expect(effectEdits(0, 4, unticked, open.present)).toEqual({ edits: [{ op: 'removeTrackEffect', track: 0, space: 4, kind: 'volume' }], used: [] });
    const changed = { ...tick(unticked, 'tempo', true), values: { ...unticked.values, pan: '20' } };
    expect(effectEdits(0, 4, changed, open.present)).toEqual({
      edits: [
        { op: 'removeTrackEffect', track: 0, space: 4, kind: 'volume' },
        { op: 'setTrackEffect', track: 0, space: 4, kind: 'tempo', value: 120 },
        { op: 'setTrackEffect', track: 0, space: 4, kind: 'pan', value: 20 },
      ],
      used: ['tempo', 'pan'],
    });
    const cases: Array<[string, string, string]> = [
      ['tempo', '29', 'Tempo must be a whole number from 30 to 500.'],
      ['volume', '128', 'Volume must be a whole number from 0 to 127.'],
      ['pitchBend', '2401', 'Pitch Bend (cents) must be a whole number from -2400 to 2400.'],
      ['chorus', 'x', 'Chorus must be a whole number from 0 to 127.'],
    ];
    for (const [kind, value, sentence] of cases) {
      const f = tick(open.form, kind as never, true);
      expect(effectEdits(0, 4, { ...f, values: { ...f.values, [kind]: value } }, open.present)).toEqual({ error: sentence });
    }
    expect(effectEdits(0, 4, { ...tick(open.form, 'instrument', true), selectBank: true, bank: '200' }, open.present)).toEqual({ error: 'Bank must be a whole number from 0 to 127.' });
  });

  it('lets one stroke untick the other', () => {
    const open = openEffects(withEffects([]), { track: 0, s: 0 }, null, null);
    const down = tick(open.form, 'strokeDown', true);
    const up = tick(down, 'strokeUp', true);
    expect([up.ticked.strokeDown, up.ticked.strokeUp]).toEqual([false, true]);
    expect(effectEdits(0, 0, up, open.present)).toEqual({ edits: [{ op: 'setTrackEffect', track: 0, space: 0, kind: 'strokeUp', value: 0 }], used: ['strokeUp'] });
  });
});

describe('the Effect Automation choices', () => {
  const catalog = catalogOf([{ kind: 'eq', name: 'EQ', params: [{ id: 'gain', label: 'Gain', min: -12, max: 12, default: 0, unit: 'dB' }] }]);

  it('offers catalogue effects and plug-ins with an id, numbered by slot', () => {
    const project = { tracks: [{ effects: [{ id: 'a', kind: 'eq' }, { kind: 'eq' }, { id: 'c', kind: 'unknown' }, { id: 'd', kind: 'plugin', plugin: { state: 'slot-1', name: 'Crusher' } }, { id: 'e', kind: 'plugin', plugin: {} }] }] };
    const choices = effectChoices(project, 0, catalog);
    expect(choices.map((c) => [c.id, c.name, c.plugin])).toEqual([
      ['a', '1. EQ', null],
      ['d', '4. Crusher (plugin)', 'slot-1'],
    ]);
    expect(effectChoices(project, 3, catalog)).toEqual([]);
  });

  it('reads plug-in parameters on a 0 to 1 range, a one-step parameter as a toggle', () => {
    expect(pluginParams([pluginParam({ id: 7, title: 'Drive', value: 0.25, default: 1 }), pluginParam({ id: 'b', steps: 1, default: 0.75 }), pluginParam({ id: null, title: 'no id' }), pluginParam({ id: { n: 2 }, title: 'an object' })])).toEqual([
      { id: '7', label: 'Drive', min: 0, max: 1, default: 0.25, unit: '' },
      { id: 'b', label: 'Parameter b', min: 0, max: 1, default: 0.75, unit: 'toggle' },
    ]);
  });

  it('offers at most 300 of 1000 parameters, keeping the chosen one listed', () => {
    const params: ParamSpec[] = Array.from({ length: 1000 }, (_, i) => ({ id: String(i), label: `Param ${i}`, min: 0, max: 1, default: 0, unit: '' }));
    const all = offeredParams(params, '', '999');
    expect(all.offered).toHaveLength(301);
    expect(all.offered[0]!.id).toBe('999');
    expect(all.note).toBe('Showing 300 of 1000: type to find the rest.');
    expect(offeredParams(params, '', '5').offered).toHaveLength(300);
    const found = offeredParams(params, 'param 99', null);
    expect(found.offered.map((p) => p.id)).toEqual(['99', ...Array.from({ length: 10 }, (_, i) => String(990 + i))]);
    expect(found.note).toBe('');
  });

  it('checks a value by its label and range, naming units other than choice and toggle', () => {
    const gain: ParamSpec = { id: 'g', label: 'Gain', min: -12, max: 12, default: 0, unit: 'dB' };
    expect(pointValue(gain, ' ')).toEqual({ error: 'Gain needs a number.' });
    expect(pointValue(gain, 'loud')).toEqual({ error: 'Gain needs a number.' });
    expect(pointValue(gain, '13')).toEqual({ error: 'Gain goes from -12 to 12 dB.' });
    expect(pointValue({ ...gain, unit: 'toggle', min: 0, max: 1 }, '2')).toEqual({ error: 'Gain goes from 0 to 1.' });
    expect(pointValue(gain, '-3.5')).toBe(-3.5);
  });
});

describe('the note velocity', () => {
  it('follows the track, shows an override, and is unavailable on a stop string', () => {
    const cases: Array<[Record<string, unknown> | null, string, string, boolean]> = [
      [{ s: 0, g: 0, fret: 3, t: '3', plays: 96 }, 'Following track volume', 'Vel 96', true],
      [{ s: 0, g: 0, fret: 3, t: '3', plays: 70, vel: 70 }, 'Note override · save as .tnv', 'Vel 70', true],
      [{ s: 0, g: 0, t: '*' }, 'Velocity unavailable for this note', 'Vel –', false],
      [null, 'Velocity unavailable for this note', 'Vel –', false],
    ];
    for (const [note, status, button, available] of cases) {
      const v = noteVelocity(note as never);
      expect([v.status, velocityButton(v), v.available]).toEqual([status, button, available]);
    }
  });
});

describe('file names of exports', () => {
  it('make every run of forbidden characters one "_"', () => {
    expect(`${exportTitle({ title: 'Live: A/B' })}.mid`).toBe('Live_ A_B.mid');
    expect(`${exportTitle({ title: 'AC/DC: Live' })} - lead sheet.txt`).toBe('AC_DC_ Live - lead sheet.txt');
    expect(exportTitle({ title: 'a<>|b\\c' })).toBe('a_b_c');
    expect(exportTitle({ title: '  ' })).toBe('Untitled');
  });
});

describe('lyrics', () => {
  it('splits syllables on white space and hyphens, and joins them back', () => {
    const cases: Array<[string, string[], string]> = [
      ['hel-lo  world', ['hel-', 'lo', 'world'], 'hel-lo world'],
      ['  a--b -c d-  ', ['a-', 'b', 'c', 'd'], 'a-b c d'],
      ['', [], ''],
      ['one\ntwo\tthree', ['one', 'two', 'three'], 'one two three'],
    ];
    for (const [text, list, joined] of cases) {
      expect(syllables(text)).toEqual(list);
      expect(lyricsText(list)).toBe(joined);
    }
  });

  it('counts syllables for notes and warns when fewer were placed', () => {
    expect(lyricsCount(3, 7)).toBe('3 syllables for 7 notes.');
    expect(lyricsCount(10, 7)).toBe("10 syllables for 7 notes: 3 won't fit.");
    expect(lyricsCount(1, 1)).toBe('1 syllable for 1 note.');
    expect(lyricsWarning(7, 10)).toBe('7 of 10 syllables found a note; the track ran out of notes for the rest. Add notes (or bars) and place the lyrics again.');
  });
});

describe('chord symbols', () => {
  const chords = [
    { space: 2, text: 'Am' },
    { space: 9, text: 'G' },
  ];

  it('changes nothing for an unchanged or empty symbol, else sorts the new one in', () => {
    expect(chordChange(chords, 2, ' Am ')).toBeNull();
    expect(chordChange(chords, 5, '  ')).toBeNull();
    expect(chordChange(chords, 5, 'C')).toEqual([{ space: 2, text: 'Am' }, { space: 5, text: 'C' }, { space: 9, text: 'G' }]);
    expect(chordChange(chords, 9, '')).toEqual([{ space: 2, text: 'Am' }]);
    expect(chordChange(chords, 2, 'A7')).toEqual([{ space: 9, text: 'G' }, { space: 2, text: 'A7' }].sort((a, b) => a.space - b.space));
  });

  it('counts only the symbols inside the range and labels the range by bar and space', () => {
    expect(chordsInside(chords, { from: 0, to: 5 })).toEqual([{ space: 2, text: 'Am' }]);
    expect(chordsInside(chords, null)).toHaveLength(2);
    const s = song({ tracks: [{ spaces: 64 }] });
    expect(rangeLabel(s, s.tracks[0], 16, 47)).toBe('bar 2, space 17 to bar 3, space 48');
    expect(namedText(0, 1, 'bar 2, space 1 to bar 3, space 16')).toBe("No chords named: the notes in bar 2, space 1 to bar 3, space 16 don't make chords Tunvale can name.");
    expect(namedText(1, 2, 'the whole track')).toBe('Named 1 chord on track 2 (a symbol wherever the chord changes). Undo takes them away.');
  });

  it('keeps the words map when nothing changed, by key', () => {
    const s = song({ tracks: [{ spaces: 16 }, { spaces: 16 }] });
    s.tracks[0]!.id = 't1';
    const a = trackWordsMap(s, [chords, undefined], [[], []]);
    expect([...a.keys()]).toEqual(['t1']);
    expect(sameWords(a, trackWordsMap(s, [[...chords], []], [[], []]))).toBe(true);
    expect(sameWords(a, trackWordsMap(s, [[chords[0]!], []], [[], []]))).toBe(false);
    expect([...trackWordsMap(s, [[], []], [[], [{ space: 1, text: 'la' }]]).keys()]).toEqual(['#1']);
  });
});

describe('lesson links', () => {
  const ID = 'dQw4w9WgXcQ';

  it('reads the video id of the links it knows and refuses the rest', () => {
    const cases: Array<[string, string | null]> = [
      [ID, ID],
      [`  https://youtu.be/${ID}?si=abc&t=5 `, ID],
      [`youtu.be/${ID}/`, ID],
      [`https://www.youtube.com/watch?v=${ID}`, ID],
      [`HTTPS://M.YOUTUBE.COM/watch?list=PL1&index=3&v=${ID}#t=10`, ID],
      [`https://music.youtube.com/?feature=x&v=${ID}`, ID],
      [`https://www.youtube.com/shorts/${ID}`, ID],
      [`https://www.youtube.com/embed/${ID}?start=30`, ID],
      [`https://www.youtube-nocookie.com/embed/${ID}`, ID],
      [`https://youtube.com/live/${ID}#x`, ID],
      [`https://youtube.com/v/${ID}`, ID],
      ['https://www.youtube.com/@somechannel', null],
      ['https://www.youtube.com/channel/UC1234567890', null],
      [`https://vimeo.com/${ID}`, null],
      [`https://www.youtube.com/watch?vv=${ID}`, null],
      ['https://youtu.be/short', null],
      ['', null],
    ];
    for (const [link, id] of cases) expect([link, videoIdOf(link)]).toEqual([link, id]);
  });

  it('never throws, and every id it accepts is 11 allowed characters', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.constantFrom('https://youtu.be/', 'https://www.youtube.com/watch?v=', 'youtube.com/embed/').chain((p) => fc.string().map((s) => p + s))), (text) => {
        const id = videoIdOf(text);
        if (id !== null) expect(id).toMatch(/^[A-Za-z0-9_-]{11}$/);
        const t = parseStartTime(text);
        if (t !== null) expect(Number.isSafeInteger(t) && t >= 0).toBe(true);
      }),
    );
  });

  it('parses and formats start times', () => {
    const parsed: Array<[string, number | null]> = [
      ['', 0],
      ['  ', 0],
      ['0:00', 0],
      ['90', 90],
      ['1:05', 65],
      ['1:02:03', 3723],
      ['1:60', null],
      ['1:2:3:4', null],
      ['1:123', null],
      ['-1', null],
      ['1:05:60', null],
      ['99:59', 5999],
    ];
    for (const [text, value] of parsed) expect([text, parseStartTime(text)]).toEqual([text, value]);
    const formatted: Array<[number, string]> = [
      [0, ''],
      [-5, ''],
      [5, '0:05'],
      [65, '1:05'],
      [3599, '59:59'],
      [3723, '1:02:03'],
    ];
    for (const [seconds, text] of formatted) expect(formatStartTime(seconds)).toBe(text);
    fc.assert(fc.property(fc.integer({ min: 0, max: 10_000_000 }), (n) => {
      expect(parseStartTime(formatStartTime(n))).toBe(n);
    }));
  });

  const sections = [
    { from: 16, to: 32, name: 'Verse', firstBar: 2, lastBar: 2 },
    { from: 32, to: 64, name: 'Solo', firstBar: 3, lastBar: 4 },
  ];

  it('turns stored lessons into rows and back as the dialog keeps them', () => {
    const stored = [
      { url: `https://www.youtube.com/watch?v=${ID}`, videoId: ID, title: 'Intro', chapters: [] },
      { url: 'x', videoId: ID, title: 'Parts', chapters: [{ space: 0, at: 65 }, { space: 16, at: 120 }] },
      { url: 'not a link', title: 'Bad', chapters: [] },
    ];
    const rows = rowsFromLessons(stored, sections);
    expect(rows).toEqual([
      { url: shortLink(ID), videoId: ID, title: 'Intro', space: null, at: 0 },
      { url: shortLink(ID), videoId: ID, title: 'Parts', space: null, at: 65 },
      { url: shortLink(ID), videoId: ID, title: 'Parts', space: 16, at: 120 },
    ]);
    // A section at space 0 keeps a chapter there as that section.
    expect(rowsFromLessons([stored[1]], [{ from: 0 }])[0]!.space).toBe(0);
    expect(lessonsFromRows(rows)).toEqual([
      { url: shortLink(ID), title: 'Intro', chapters: [] },
      { url: shortLink(ID), title: 'Parts', chapters: [{ space: 0, at: 65 }] },
      { url: shortLink(ID), title: 'Parts', chapters: [{ space: 16, at: 120 }] },
    ]);
  });

  it('gives back the same rows after storing them', () => {
    const idChar = fc.constantFrom(...'ABCxyz019_-');
    const row = fc.record({
      videoId: fc.array(idChar, { minLength: 11, maxLength: 11 }).map((a) => a.join('')),
      title: fc.string(),
      space: fc.option(fc.integer({ min: 1, max: 5000 })),
      at: fc.integer({ min: 0, max: 100000 }),
    });
    fc.assert(
      fc.property(fc.array(row, { maxLength: 6 }), (list) => {
        const rows: LessonRow[] = list.map((r) => ({ ...r, url: shortLink(r.videoId) }));
        expect(isVideoId(rows[0]?.videoId ?? ID)).toBe(true);
        expect(rowsFromLessons(lessonsFromRows(rows).map((l, i) => ({ ...l, videoId: rows[i]!.videoId })), sections)).toEqual(rows);
      }),
    );
  });

  it('checks the form and lists the teaches choices by space', () => {
    expect(rowFromForm({ link: ' ', title: '', teaches: null, start: '' })).toEqual({ problem: LINK_PROBLEMS.empty });
    expect(rowFromForm({ link: 'https://www.youtube.com/@me', title: '', teaches: null, start: '' })).toEqual({ problem: LINK_PROBLEMS.notVideo });
    expect(rowFromForm({ link: ID, title: '', teaches: 16, start: '1:60' })).toEqual({ problem: LINK_PROBLEMS.time });
    expect(rowFromForm({ link: ` ${ID} `, title: '  ', teaches: 16, start: '1:05' })).toEqual({ url: ID, videoId: ID, title: 'Lesson', space: 16, at: 65 });
    const rows: LessonRow[] = [{ url: '', videoId: ID, title: 'x', space: 8, at: 0 }];
    expect(teachesChoices(rows, sections, (s) => Math.floor(s / 16) + 1)).toEqual([
      { space: 8, label: 'From bar 1' },
      { space: 16, label: 'Verse (bar 2)' },
      { space: 32, label: 'Solo (bars 3–4)' },
    ]);
  });

  it('picks the lesson of the looped section, else the cursor section, else the whole song', () => {
    const rows: LessonRow[] = [
      { url: '', videoId: ID, title: 'Song', space: null, at: 0 },
      { url: '', videoId: ID, title: 'Solo lesson', space: 32, at: 65 },
    ];
    expect(lessonEntry(rows, sections, { start: 32, end: 64 }, 0)).toMatchObject({ title: 'Solo lesson', section: 'Solo' });
    expect(lessonEntry(rows, sections, null, 40)).toMatchObject({ title: 'Solo lesson' });
    expect(lessonEntry(rows, sections, { start: 16, end: 32 }, 40)?.title).toBe('Song');
    expect(lessonEntry(rows.slice(1), sections, null, 0)).toBeNull();
  });
});

describe('the lyrics dialog counts fretted notes', () => {
  it('counts distinct fretted spaces from the start', async () => {
    const { frettedSpaces } = await import('./words');
    const s = song({ tracks: [{ spaces: 16, notes: [fret(0, 0, 3), fret(0, 1, 5), fret(2, 0, 1), fret(5, 0, 0)] }] });
    const t = s.tracks[0]!;
    t.notes.push({ s: 7, g: 0, t: 'x' });
    expect(frettedSpaces(t, 0)).toBe(3);
    expect(frettedSpaces(t, 3)).toBe(1);

  });
});
