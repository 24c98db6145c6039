// @vitest-environment node
// The edits the song dialogs build, applied by the real command bodies through
// tools/command-driver: the song view that comes back has the title, the bars, the tuning, the
// new drum track, the new track order, the triplet region, the track effects and the inserted
// polyrhythm and polymeter bars the dialogs meant.

import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient } from '../document/client';
import type { Args, EditOperation } from '../generated/commands';
import { WindowStore } from '../document/store';
import { addBars, clearTrackEffects } from '../tab/builders';
import { contractDrivers } from '../testing/driverContract';
import { addAudioTrack, addMidiTrack } from './AddTrackMenu';
import { ALL_KINDS, effectEdits, openEffects, presentEffects, type EffectKind } from './effects';
import { checkPolymeter, checkPolyrhythm, checkRegion, meterDefaults, polyDefaults, referenceBar } from './regions';
import { lessonsFromRows, rowsFromLessons, shortLink, storedLessons, type LessonRow } from './lessons';
import { addTrackEdits, builtInPresets, checkTrackForm, KINDS, moveEdits, newTrackForm, trackForm, TuningPresets, withKind, type TrackPatch } from './tracks';

const startDriver = contractDrivers();
const NEEDS = ['new_document', 'current_document', 'edit', 'insert_polyrhythm', 'insert_polymeter', 'get_arrangement'];

async function studio(ctx: TestContext, needs: readonly string[] = NEEDS) {
  const { shell } = await startDriver(ctx, needs);
  const client = new DocumentClient(shell);
  await client.create(4, 16);
  return { shell, client, song: () => client.document!.song };
}

const presets = new TuningPresets(null);
const six = { type: 'guitar' as const, strings: 6 };

describe('the song dialogs through the real commands', () => {
  it('names the song, adds bars and tunes the track to Drop D', async (ctx) => {
    const t = await studio(ctx);
    await t.client.edit([{ op: 'setSongInfo', title: 'Night Drive', artist: 'The Ferns', album: 'Roads', transcribedBy: 'Me', comment: 'Second take' }]);
    expect(t.song()).toMatchObject({ title: 'Night Drive', artist: 'The Ferns' });
    const built = addBars(t.song(), 2, 12);
    expect('edits' in built).toBe(true);
    await t.client.edit((built as { edits: EditOperation[] }).edits);
    expect(t.song().bars.map((b) => b.space)).toEqual([0, 16, 32, 48, 64, 76, 88]);
    const dropD = builtInPresets(six).find((p) => p.name === 'Drop D')!;
    const form = { ...trackForm(t.song().tracks[0]!), tuning: [...dropD.keys] };
    const checked = checkTrackForm(t.song(), 0, form, null);
    expect(checked).toEqual({ patch: { tuning: [38, 45, 50, 55, 59, 64] } });
    await t.client.edit([{ op: 'setTrackProps', track: 0, props: (checked as { patch: TrackPatch }).patch }]);
    expect(t.song().tracks[0]!.openKeys).toEqual([38, 45, 50, 55, 59, 64]);
    // The view reads back as the same form: nothing is left to change.
    expect(checkTrackForm(t.song(), 0, trackForm(t.song().tracks[0]!), null)).toEqual({ patch: {} });
  });

  it('adds a drum track as one step and moves it to the top', async (ctx) => {
    const t = await studio(ctx);
    const drums = withKind(newTrackForm(presets), KINDS.find((k) => k.kind.type === 'drums')!.kind, presets, true);
    const checked = checkTrackForm(t.song(), null, drums, null) as { patch: TrackPatch };
    const built = addTrackEdits(t.song(), checked.patch) as { edits: EditOperation[] };
    await t.client.edit(built.edits);
    const view = t.song();
    expect(view.tracks).toHaveLength(2);
    const added = view.tracks[1]!;
    expect(added.percussion).toBe(true);
    expect(added.openKeys).toEqual([36, 40, 42, 46, 49, 51]);
    expect(added.settings).toMatchObject({ midiChannel: 9, program: 0, displayMidiNumbers: true, volume: 96, pan: 64 });
    expect(added.highestFret).toBe(99);
    // One undo takes the whole addition back.
    expect(t.client.document!.status.canUndo).toBe(true);
    await t.client.edit(moveEdits([1, 0]));
    // Names without a set-up follow the position ("Track 1 - Drums"); the kinds moved.
    expect(t.song().tracks.map((x) => [x.percussion, x.openKeys])).toEqual([
      [true, [36, 40, 42, 46, 49, 51]],
      [false, [40, 45, 50, 55, 59, 64]],
    ]);
  });

  it('makes a triplet region of four spaces', async (ctx) => {
    const t = await studio(ctx);
    const checked = checkRegion(t.song(), { track: 0, from: 4, to: 8 }, 'triplet', '', '', null) as { edit: Extract<EditOperation, { op: 'setTimeRegion' }> };
    await t.client.edit([checked.edit]);
    const track = t.song().tracks[0]!;
    expect(track.regions).toEqual([{ from: 4, to: 10, spaces: 3, inTimeOf: 2 }]);
    // Six triplet columns in the time of four sixteenths.
    expect(track.x[10]! - track.x[4]!).toBeCloseTo(4, 3);
    expect(track.spaceCount).toBe(66);
  });

  it('inserts polyrhythm bars after the cursor bar', async (ctx) => {
    const t = await studio(ctx);
    await t.client.edit([{ op: 'addTrack', kind: { type: 'guitar', strings: 6 }, after: null }]);
    const song = t.song();
    const ref = referenceBar(song, { track: 0, s: 0, g: 0 });
    const args = checkPolyrhythm(ref, 'after', '2', polyDefaults(song)) as { args: Record<string, unknown> };
    await t.client.command({ name: 'insert_polyrhythm', args: args.args as unknown as Args['insert_polyrhythm'] });
    const after = t.song();
    expect(after.bars.map((b) => b.space)).toEqual([0, 16, 32, 48, 64, 80, 96]);
    // Track 1 plays 3 notes every 2 beats (fret 3), track 2 2 muted notes every beat.
    const inserted = (i: number) => after.tracks[i]!.notes.filter((n) => after.tracks[i]!.x[n.s]! >= 16 && after.tracks[i]!.x[n.s]! < 48);
    expect(inserted(0)).toHaveLength(12);
    expect(inserted(0).every((n) => n.fret === 3)).toBe(true);
    expect(inserted(1)).toHaveLength(16);
    expect(inserted(1).every((n) => n.t === 'x')).toBe(true);
  });

  it('inserts a 4/4 against 5/8 polymeter that the arrangement lists', async (ctx) => {
    const t = await studio(ctx);
    await t.client.edit([{ op: 'addTrack', kind: { type: 'bass', strings: 4 }, after: null }]);
    const song = t.song();
    const ref = referenceBar(song, { track: 0, s: 0, g: 0 });
    const args = checkPolymeter(ref, 'after', '1', meterDefaults(song, ref)) as { args: Record<string, unknown> };
    expect(args.args).toEqual({ at: 16, cycles: 1, meters: [{ track: 0, beats: 4, unit: 4 }, { track: 1, beats: 5, unit: 8 }] });
    await t.client.command({ name: 'insert_polymeter', args: args.args as unknown as Args['insert_polymeter'] });
    // 5 bars of 4/4 = 80 spaces inserted after bar 1.
    expect(t.song().length).toBe(64 + 80);
    const arrangement = await t.shell.command('get_arrangement');
    expect(arrangement.polymeters).toHaveLength(1);
    expect(arrangement.polymeters![0]).toMatchObject({ start: 16, end: 96 });
    expect(arrangement.polymeters![0]!.meters!.map((m) => [m.beats, m.unit])).toEqual([
      [4, 4],
      [5, 8],
    ]);
  });

  it('adds an audio track linked to the tab track and a MIDI track after it from "+ Track"', async (ctx) => {
    const { shell } = await startDriver(ctx, [...NEEDS, 'add_audio_track', 'add_midi_track', 'project_settings', 'song_sections', 'armed_tracks', 'midi_input_state']);
    // The window's store follows its own client: the new tracks' ids come from its arrangement.
    const store = new WindowStore(shell, { events: null });
    await store.client.create(4, 16);
    const t = { song: () => store.client.document!.song };
    const scrolled: string[] = [];
    const add = { song: t.song(), session: store.client, store, track: 0, onTrack: () => {}, scrollTo: (id: string) => scrolled.push(id) };
    await addAudioTrack(add);
    await addMidiTrack({ ...add, song: t.song() });
    const arrangement = (await store.settled()).arrangement;
    const audio = arrangement?.audioTracks ?? [];
    const midi = arrangement?.midiTracks ?? [];
    expect(audio.map((x) => x.name)).toEqual(['Audio 1']);
    expect(midi.map((x) => x.name)).toEqual(['MIDI 1']);
    // A new song's tab track has a set-up, whose id the audio track links to.
    expect(audio[0]?.linkedTrack).toBe(t.song().tracks[0]!.id);
    expect(t.song().tracks[0]!.id).not.toBe('');
    // Each new row is looked for by its own id.
    expect(scrolled).toEqual([audio[0]?.id, midi[0]?.id]);
  });
});

describe('track effects through the real commands', () => {
  // The view names each effect by the kind the edit operations take: the Track Effects form sets
  // every kind, the form opened again finds each one, and Clear Track Effects removes them all.
  it('sets every kind, reads each back by its name and clears them at the cursor and in a selection', async (ctx) => {
    const t = await studio(ctx);
    const setAt = async (space: number, kinds: readonly EffectKind[]) => {
      const opened = openEffects(t.song(), { track: 0, s: space }, null, null);
      const ticked = Object.fromEntries(ALL_KINDS.map((k) => [k, kinds.includes(k)])) as Record<EffectKind, boolean>;
      const built = effectEdits(0, space, { ...opened.form, ticked }, opened.present);
      if ('error' in built) throw new Error(built.error);
      await t.client.edit(built.edits);
    };
    // The two strokes exclude each other: the up stroke goes on a space of its own.
    const first = ALL_KINDS.filter((k) => k !== 'strokeUp');
    await setAt(4, first);
    await setAt(8, ['strokeUp']);
    const kindsAt = (space: number) => (t.song().tracks[0]!.effects ?? []).filter((e) => e.s === space).map((e) => e.kind).sort();
    expect(kindsAt(4)).toEqual([...first].sort());
    expect([...presentEffects(t.song().tracks[0], 4).keys()].sort()).toEqual([...first].sort());
    expect(kindsAt(8)).toEqual(['strokeUp']);

    const atCursor = clearTrackEffects(t.song(), { track: 0, s: 4, g: 0 }, null);
    if ('error' in atCursor) throw new Error(atCursor.error);
    expect(atCursor.edits).toHaveLength(first.length);
    await t.client.edit(atCursor.edits);
    expect(kindsAt(4)).toEqual([]);
    expect(kindsAt(8)).toEqual(['strokeUp']);

    const inSelection = clearTrackEffects(t.song(), { track: 0, s: 0, g: 0 }, { anchor: { track: 0, s: 6, g: 0 }, focus: { track: 0, s: 9, g: 0 } });
    if ('error' in inSelection) throw new Error(inSelection.error);
    await t.client.edit(inSelection.edits);
    expect(t.song().tracks[0]!.effects ?? []).toEqual([]);
  });
});

describe('the words and lesson dialogs through the real commands', () => {
  const WORDS = ['new_document', 'current_document', 'edit', 'project_settings', 'set_lyrics_text', 'name_chords', 'set_chords', 'set_lessons'];

  it('places lyrics, reporting how many found a note, and lists them in the project settings', async (ctx) => {
    const t = await studio(ctx, WORDS);
    const notes = [0, 1, 2, 3, 4, 5, 6].map((i) => ({ op: 'setNote' as const, track: 0, space: i * 2, string: 0, value: { fret: 3 } }));
    await t.client.edit(notes);
    const text = 'one two three four five six se-ven eight nine';
    const reply = (await t.client.command({ name: 'set_lyrics_text', args: { track: 0, from: 0, text } })) as { placed?: number };
    expect(reply.placed).toBe(7);
    const project = (await t.shell.command('project_settings')) as { tracks: Array<{ lyrics: Array<{ space: number; text: string }> }> };
    expect(project.tracks[0]!.lyrics.map((w) => w.text)).toEqual(['one', 'two', 'three', 'four', 'five', 'six', 'se-']);
    expect(project.tracks[0]!.lyrics.map((w) => w.space)).toEqual([0, 2, 4, 6, 8, 10, 12]);
  });

  it('names chords over a range only, and keeps the symbols outside it', async (ctx) => {
    const t = await studio(ctx, WORDS);
    // An E major shape in bar 1 and an A major shape in bar 2 (strings from the low E).
    const shape = (space: number, frets: Array<number | null>) => frets.flatMap((f, g) => (f === null ? [] : [{ op: 'setNote' as const, track: 0, space, string: g, value: { fret: f } }]));
    await t.client.edit([...shape(0, [0, 2, 2, 1, 0, 0]), ...shape(16, [null, 0, 2, 2, 2, 0])]);
    await t.client.command({ name: 'set_chords', args: { track: 0, chords: [{ space: 40, text: 'Keep' }] } });
    const reply = (await t.client.command({ name: 'name_chords', args: { track: 0, from: 16, to: 31 } })) as { added?: number };
    expect(reply.added).toBe(1);
    const project = (await t.shell.command('project_settings')) as { tracks: Array<{ chords: Array<{ space: number; text: string }> }> };
    const chords = project.tracks[0]!.chords;
    expect(chords.map((c) => c.space)).toEqual([16, 40]);
    expect(chords[0]!.text).toMatch(/^A/);
    expect(chords[1]!.text).toBe('Keep');
  });

  it('stores lesson links that read back as the same rows', async (ctx) => {
    const t = await studio(ctx, WORDS);
    const id = 'dQw4w9WgXcQ';
    const rows: LessonRow[] = [
      { url: shortLink(id), videoId: id, title: 'Whole song', space: null, at: 65 },
      { url: shortLink(id), videoId: id, title: 'Bar two', space: 16, at: 3723 },
      { url: shortLink(id), videoId: id, title: 'From the top', space: null, at: 0 },
    ];
    await t.client.command({ name: 'set_lessons', args: { lessons: lessonsFromRows(rows) } });
    const project = await t.shell.command('project_settings');
    expect(rowsFromLessons(storedLessons(project), [])).toEqual(rows);
  });
});

describe('replies whose records leave members out', () => {
  // A section with no rigs is written without its `rigs` list: the typed client must take it
  // (the section strip and the section menus read every section through it).
  it('reads the sections of a song whose sections hold no rigs', async (ctx) => {
    const { shell } = await startDriver(ctx, ['new_document', 'set_sections', 'song_sections']);
    await shell.command('new_document', { bars: 8, spaces: 16 });
    await shell.command('set_sections', { sections: [{ name: 'Intro', space: 0 }, { name: 'Verse', space: 64 }] });
    const sections = await shell.command('song_sections');
    expect(sections.map((s) => [s.name, s.from, s.rigs ?? []])).toEqual([
      ['Intro', 0, []],
      ['Verse', 64, []],
    ]);
  });
});
