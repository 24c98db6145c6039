// The song dialogs as the user meets them: the frame and its sender, the fields' sentences, the
// Transpose flow, the track dialogs' presets and moves, the "+ Track" menu and the time dialogs.

import { act, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fret, song } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import type { EditOperation } from '../generated/commands';
import { flush, render, type Rendered } from '../testing/render';
import { addTabTrack, addAudioTrack, addMidiTrack, AddTrackMenu, scrollToRow } from './AddTrackMenu';
import { EMPTY_WINDOW, WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { FakeShell } from '../shell/testing/fakeShell';
import { SongDialogFrame, useEditSender } from './frame';
import { PolymeterDialog, TimeRegionDialog } from './RegionDialogs';
import { NewSongDialog, RepeatCloseDialog, TempoDialog, TitleDialog, TransposeDialog } from './SongDialogs';
import { MoveTracksDialog, TrackPropertiesDialog } from './TrackDialogs';
import { TuningPresets } from './tracks';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(node: ReactNode) {
  view = await render(node);
  return view.container;
}

const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement;
const labelled = (label: string) => [...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector('input, select') as HTMLInputElement;

async function type(input: HTMLInputElement | HTMLSelectElement, value: string) {
  await act(async () => {
    const proto = Object.getPrototypeOf(input) as object;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

async function click(el: HTMLElement) {
  await act(async () => el.click());
  await flush();
}

async function submit() {
  await act(async () => ($('form.song-dialog') as HTMLFormElement).requestSubmit());
  await flush();
}

const error = () => $('.dialog-error')?.textContent ?? '';

function Probe(props: { apply(edits: EditOperation[]): Promise<unknown>; close(): void; edits: EditOperation[] }) {
  const sender = useEditSender(props.apply, props.close);
  return (
    <SongDialogFrame id="probe" eyebrow="SONG" title="Probe" wide error={sender.error} busy={sender.busy} close={props.close} onSubmit={() => sender.send({ edits: props.edits })}>
      <input type="text" aria-label="Field" />
    </SongDialogFrame>
  );
}

describe('the dialog frame and the edit sender', () => {
  it('is a labelled modal form that submits on Enter on the form itself only', async () => {
    const apply = vi.fn(() => new Promise(() => {}));
    await show(<Probe apply={apply} close={() => {}} edits={[{ op: 'removeUnusedBars' }]} />);
    const form = $('.scrim > form.dialog.song-dialog.wide')!;
    expect([form.getAttribute('role'), form.getAttribute('aria-modal'), form.getAttribute('aria-labelledby'), $('#probe')?.textContent]).toEqual(['dialog', 'true', 'probe', 'Probe']);
    await act(async () => $('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(apply).not.toHaveBeenCalled();
    await act(async () => form.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(apply).toHaveBeenCalledTimes(1);
    // Busy: the button is disabled and a second Enter sends nothing.
    expect(button('OK').disabled).toBe(true);
    await act(async () => form.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(apply).toHaveBeenCalledTimes(1);
  });

  it('closes on an empty list, and keeps the dialog open with the sentence when applying fails', async () => {
    const close = vi.fn();
    await show(<Probe apply={() => Promise.resolve()} close={close} edits={[]} />);
    await submit();
    expect(close).toHaveBeenCalledTimes(1);
    await view!.unmount();
    const failing = vi.fn(() => Promise.reject('No song is open.'));
    await show(<Probe apply={failing} close={close} edits={[{ op: 'removeUnusedBars' }]} />);
    await submit();
    expect(close).toHaveBeenCalledTimes(1);
    expect($('.dialog-error')?.getAttribute('role')).toBe('alert');
    expect(error()).toBe('No song is open.');
    expect(button('OK').disabled).toBe(false);
  });

  it('closes on Escape and on Cancel', async () => {
    const close = vi.fn();
    await show(<Probe apply={() => Promise.resolve()} close={close} edits={[]} />);
    await act(async () => $('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await click(button('Cancel'));
    expect(close).toHaveBeenCalledTimes(2);
  });
});

describe('the song dialogs', () => {
  const props = (fields = {}) => ({ song: song({ tracks: [{ spaces: 32 }] }), cursor: { track: 0, s: 0, g: 0 }, apply: vi.fn(() => Promise.resolve()), close: vi.fn(), ...fields });

  it('refuses 0 bars, then bar lines every 0 beats, in New Song; creates otherwise', async () => {
    const create = vi.fn(() => Promise.resolve());
    const close = vi.fn();
    await show(<NewSongDialog create={create} close={close} />);
    await type(labelled('Number of bars'), '0');
    await submit();
    expect(error()).toBe('Number of bars must be a whole number from 1 to 1000.');
    await type(labelled('Number of bars'), '8');
    await type(labelled('Beats'), '0');
    await submit();
    expect(error()).toBe('Bar lines go every 1/4 to 16 beats.');
    await type(labelled('Fraction of a beat'), '3');
    await submit();
    expect(create).toHaveBeenCalledWith(8, 3);
    expect(close).toHaveBeenCalled();
  });

  it('sends the title and comments as one setSongInfo', async () => {
    const p = props({ song: { ...song(), title: 'Old', artist: 'Me', album: 'A', transcribedBy: 'T', comment: 'c' } });
    await show(<TitleDialog {...p} />);
    await type(labelled('Title'), 'New');
    await submit();
    expect(p.apply).toHaveBeenCalledWith([{ op: 'setSongInfo', title: 'New', artist: 'Me', album: 'A', transcribedBy: 'T', comment: 'c' }]);
  });

  it('sets the tempo a tap gives and checks 30–500', async () => {
    const p = props();
    let now = 0;
    await show(<TempoDialog {...p} now={() => now} />);
    expect(labelled('Tempo').value).toBe('120');
    for (const t of [0, 600, 1200]) {
      now = t;
      await click(button('Tap'));
    }
    expect($('.dialog-tap [role=status]')?.textContent).toBe('100 BPM');
    expect(labelled('Tempo').value).toBe('100');
    await type(labelled('Tempo'), '501');
    await submit();
    expect(error()).toBe('Tempo must be a whole number from 30 to 500.');
    await type(labelled('Tempo'), '140');
    await submit();
    expect(p.apply).toHaveBeenCalledWith([{ op: 'setTempo', bpm: 140 }]);
  });

  it('sets the count of the closing repeat after the cursor bar', async () => {
    const p = props();
    await show(<RepeatCloseDialog {...p} />);
    await type(labelled('Repeats'), '3');
    expect(document.body.textContent).toContain('The section plays 4 times.');
    await submit();
    expect(p.apply).toHaveBeenCalledWith([{ op: 'setBarLine', space: 16, double: false, openRepeat: false, closeRepeat: 3 }]);
  });

  it('transposes the guitar tracks in ascending order, leaving drums out, and warns of dropped notes', async () => {
    const s = song({ tracks: [{ name: 'Lead' }, { name: 'Kit', percussion: true }, { name: 'Bass' }] });
    const transpose = vi.fn(() => Promise.resolve({ moved: 4, refingered: 0, dropped: 2 }));
    const warn = vi.fn();
    const close = vi.fn();
    await show(<TransposeDialog song={s} close={close} songKey={() => Promise.resolve({ key: 'C major', tonic: 0, minor: false })} transpose={transpose} warn={warn} />);
    await flush();
    expect(document.body.textContent).toContain('Drum tracks are left alone (1 drum track not listed).');
    expect([...document.querySelectorAll('fieldset label')].map((l) => l.textContent?.trim()).slice(0, 2)).toEqual(['1. Lead', '3. Bass']);
    await click($('[aria-label="Up a semitone"]')!);
    await click($('[aria-label="Up a semitone"]')!);
    expect($('p[role=status]')?.textContent).toBe('Every guitar and bass track moves up a whole step (2 semitones); tunings stay and chord names follow. Key: C major → D major.');
    await type(labelled('Semitones'), '24');
    expect(($('[aria-label="Up a semitone"]') as HTMLButtonElement).disabled).toBe(true);
    await submit();
    expect(transpose).toHaveBeenCalledWith({ semitones: 24, tracks: [0, 2], useCapo: false });
    expect(warn).toHaveBeenCalledWith('Transpose', '2 notes no longer fit on the neck (below the lowest string or past the top fret) and were left out. Undo brings them back.');
    expect(close).toHaveBeenCalled();
  });

  it('refuses an invalid semitone count and no chosen track', async () => {
    const transpose = vi.fn(() => Promise.resolve({}));
    await show(<TransposeDialog song={song()} close={() => {}} songKey={() => Promise.reject(new Error('none'))} transpose={transpose} warn={() => {}} />);
    await type(labelled('Semitones'), '25');
    await submit();
    expect(error()).toBe('Semitones must be a whole number from -24 to 24.');
    await type(labelled('Semitones'), '3');
    await click($('fieldset input[type=checkbox]')!);
    await submit();
    expect(error()).toBe('Choose at least one guitar or bass track.');
    expect(transpose).not.toHaveBeenCalled();
  });
});

describe('the track dialogs', () => {
  const presets = () => new TuningPresets(new MemoryStorage());

  it('adds drums as one step: addTrack, then the new last track gets channel 10 and key numbers', async () => {
    const apply = vi.fn(() => Promise.resolve());
    const s = song({ tracks: [{}, {}] });
    await show(<TrackPropertiesDialog song={s} cursor={{ track: 0, s: 0, g: 0 }} apply={apply} close={() => {}} add presets={presets()} />);
    expect($('.eyebrow')?.textContent).toBe('ADD TRACK');
    await type(labelled('Strings & Instrument'), '5');
    await click(button('Playback'));
    expect(labelled('Drum kit').value).toBe('0');
    expect(labelled('MIDI Channel').value).toBe('9');
    await submit();
    const edits = (apply.mock.calls[0] as unknown as [unknown[]])[0];
    expect(edits[0]).toEqual({ op: 'addTrack', kind: { type: 'drums' }, after: null });
    expect(edits[1]).toMatchObject({ op: 'setTrackProps', track: 2, props: { midiChannel: 9, program: 0, highestFret: 99, displayMidiNumbers: true } });
  });

  it('refuses a 16th track in the dialog', async () => {
    const apply = vi.fn(() => Promise.resolve());
    await show(<TrackPropertiesDialog song={song({ tracks: Array.from({ length: 15 }, () => ({})) })} cursor={{ track: 0, s: 0, g: 0 }} apply={apply} close={() => {}} add presets={presets()} />);
    await submit();
    expect(error()).toBe('A song holds at most 15 tracks.');
    expect(apply).not.toHaveBeenCalled();
  });

  it('asks before dropping string 7, and goes ahead on the second OK', async () => {
    const apply = vi.fn(() => Promise.resolve());
    const s = song({ tracks: [{ strings: 7, notes: [fret(0, 6, 2)], settings: { volume: 96, pan: 64, kind: { type: 'guitar', strings: 7 } }, openKeys: [35, 40, 45, 50, 55, 59, 64] }] });
    await show(<TrackPropertiesDialog song={s} cursor={{ track: 0, s: 0, g: 0 }} apply={apply} close={() => {}} add={false} presets={presets()} />);
    await type(labelled('Strings & Instrument'), '4');
    await submit();
    expect(error()).toBe('This deletes notes on the removed strings. Press OK again to go ahead; Undo brings them back.');
    expect(apply).not.toHaveBeenCalled();
    await submit();
    expect(apply).toHaveBeenCalledWith([{ op: 'setTrackProps', track: 0, props: { kind: { type: 'guitar', strings: 6 }, tuning: [40, 45, 50, 55, 59, 64] } }]);
  });

  it('keeps a string at key 0, shows the preset that matches, and saves and deletes a user preset', async () => {
    const store = presets();
    await show(<TrackPropertiesDialog song={song()} cursor={{ track: 0, s: 0, g: 0 }} apply={() => Promise.resolve()} close={() => {}} add presets={store} />);
    await type(labelled('Strings & Instrument'), '5');
    await click(button('Tuning'));
    const choice = $('[aria-label="Tuning presets"]') as HTMLSelectElement;
    expect(choice.selectedOptions[0]!.textContent).toBe('Kit (kick, snare, hats, crash, ride)');
    await type(choice, String([...choice.options].findIndex((o) => o.textContent === 'All 0') - 1));
    await click($('[aria-label="String 6 down"]')!);
    expect([...document.querySelectorAll('.tuning-key')].map((k) => k.textContent)).toEqual(['0', '0', '0', '0', '0', '0']);
    await click($('[aria-label="String 1 up"]')!);
    expect(choice.selectedOptions[0]!.textContent).toBe('(Custom)');
    await click(button('Save As…'));
    await type(labelled('Preset name'), ' Kit, high ');
    await click(button('Save'));
    expect(store.userPresets({ type: 'drums' })).toEqual([{ name: 'Kit, high', keys: [0, 0, 0, 0, 0, 1] }]);
    expect(choice.selectedOptions[0]!.textContent).toBe('Kit, high');
    await click(button('Delete'));
    expect(store.userPresets({ type: 'drums' })).toEqual([]);
  });

  it('moves track 3 to the top as one move and reports its new index', async () => {
    const apply = vi.fn(() => Promise.resolve());
    const moved = vi.fn();
    const s = song({ tracks: [{ name: 'A' }, { name: 'B' }, { name: 'C' }] });
    await show(<MoveTracksDialog song={s} cursor={{ track: 2, s: 0, g: 0 }} apply={apply} close={() => {}} moved={moved} />);
    expect(button('Move Down').disabled).toBe(true);
    await click(button('Move Up'));
    await click(button('Move Up'));
    expect(button('Move Up').disabled).toBe(true);
    expect([...document.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['1. C', '2. A', '3. B']);
    await submit();
    expect(apply).toHaveBeenCalledWith([{ op: 'moveTrack', from: 2, to: 0 }]);
    expect(moved).toHaveBeenCalledWith(0);
  });
});

describe('the + Track menu', () => {
  const mirror = (lists: Array<Record<string, unknown>>) => {
    let i = 0;
    const next = () => Promise.resolve({ ...EMPTY_WINDOW, arrangement: lists[Math.min(i++, lists.length - 1)]!, generation: i });
    return { settled: vi.fn(next) };
  };

  it("adds a tab track of the cursor track's kind, and refuses the 16th", async () => {
    const edit = vi.fn(() => Promise.resolve({}));
    const onTrack = vi.fn();
    const s = song({ tracks: [{}, { settings: { volume: 1, pan: 1, kind: { type: 'bass', strings: 5 } } }] });
    const ctx = { song: s, session: { edit, command: vi.fn() }, store: mirror([{}]), track: 1, onTrack, scrollTo: vi.fn() };
    await addTabTrack(ctx as never);
    expect(edit).toHaveBeenCalledWith([{ op: 'addTrack', kind: { type: 'bass', strings: 5 }, after: null }]);
    expect(onTrack).toHaveBeenCalledWith(2);
    await expect(addTabTrack({ ...ctx, song: song({ tracks: Array.from({ length: 15 }, () => ({})) }) } as never)).rejects.toBe('A song holds at most 15 tracks.');
  });

  it('adds "Audio <n+1>" linked to the tab track, finds it as the new one and loads its rig, ignoring a rig failure', async () => {
    const command = vi.fn((op: { name: string }) => (op.name === 'load_chain_preset' ? Promise.reject(new Error('Command load_chain_preset not found')) : Promise.resolve({})));
    const scrollTo = vi.fn();
    const s = song({ tracks: [{ id: 'tab-1', settings: { volume: 1, pan: 1, kind: { type: 'guitar', strings: 6 } } }] });
    const m = mirror([{ audioTracks: [{ id: 'a1' }] }, { audioTracks: [{ id: 'a1' }, { id: 'a7' }] }]);
    await addAudioTrack({ song: s, session: { edit: vi.fn(), command }, store: m, track: 0, onTrack: vi.fn(), scrollTo } as never);
    expect(command.mock.calls.map((c) => c[0])).toEqual([
      { name: 'add_audio_track', args: { name: 'Audio 2', linkedTrack: 'tab-1' } },
      { name: 'load_chain_preset', args: { chain: { audioTrack: 'a7' }, name: 'Crunch', factory: true } },
    ]);
    expect(scrollTo).toHaveBeenCalledWith('a7');
  });

  // Each write replies with a view at a new stamp: the store reads each part once after it, and
  // adding a track reads nothing itself, before or after.
  it.each<[string, typeof addAudioTrack, string, string[]]>([
    ['an audio track', addAudioTrack, 'audioTracks', ['add_audio_track', 'load_chain_preset']],
    ['a MIDI track', addMidiTrack, 'midiTracks', ['add_midi_track']],
  ])('adding %s takes its id from the arrangement the store reads after the write', async (_name, add, list, writes) => {
    let stamp = 1;
    let tracks = [{ id: 'x1' }];
    const fake = new FakeShell()
      .command('get_arrangement', () => ({ audioTracks: list === 'audioTracks' ? tracks : [], midiTracks: list === 'midiTracks' ? tracks : [] }))
      .command('project_settings', () => ({ tracks: [] }))
      .command('song_sections', () => [])
      .command('armed_tracks', () => [])
      .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }))
      .command(writes[0]!, () => {
        tracks = [...tracks, { id: 'x9' }];
        return documentView({ stamp: `s-${++stamp}` });
      })
      .command('load_chain_preset', () => documentView({ stamp: `s-${++stamp}` }));
    const store = new WindowStore(fake.openWindow('main'), { events: null });
    (store.client as unknown as { doc: unknown }).doc = documentView();
    await store.readParts();
    fake.calls.length = 0;
    const scrolled: string[] = [];
    const s = song({ tracks: [{ id: 'tab-1', settings: { volume: 1, pan: 1, kind: { type: 'guitar', strings: 6 } } }] });
    await add({ song: s, session: store.client, store, track: 0, onTrack: () => {}, scrollTo: (id) => void scrolled.push(id) });
    expect(scrolled).toEqual(['x9']);
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    const parts = ['armed_tracks', 'get_arrangement', 'midi_input_state', 'project_settings', 'song_sections'];
    const expected = writes.flatMap((w) => [w, ...parts]);
    // Each write, then the store's one read of each part (in any order).
    let at = 0;
    for (const w of writes) {
      expect(names[at]).toBe(w);
      expect(names.slice(at + 1, at + 1 + parts.length).sort()).toEqual(parts);
      at += 1 + parts.length;
    }
    expect(names).toHaveLength(expected.length);
  });

  it('is a labelled menu that closes on Escape and reports a refusal', async () => {
    const errors: string[] = [];
    const s = song({ tracks: Array.from({ length: 15 }, () => ({})) });
    await show(<AddTrackMenu song={s} session={{ edit: vi.fn(), command: vi.fn(), changingDocument: false }} store={mirror([{}])} track={0} onTrack={() => {}} onError={(t) => errors.push(t)} disabled={false} busy={false} />);
    const plus = $('[aria-label="Add track"]') as HTMLButtonElement;
    expect([plus.textContent, plus.title]).toEqual(['+ Track', 'Add a track: Tab, Audio or MIDI']);
    await click(plus);
    expect($('[role=menu]')?.getAttribute('aria-label')).toBe('Add a track');
    await act(async () => $('[role=menu]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect($('[role=menu]')).toBeNull();
    await click(plus);
    await click(button('Tab track'));
    expect(errors).toEqual(['A song holds at most 15 tracks.']);
    expect($('[role=menu]')).toBeNull();
  });
});

describe('scrolling to a new row', () => {
  const rowAt = (top: number, height: number) => ({ top, bottom: top + height, left: 0, right: 100, width: 100, height, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;

  it('keeps the row below the ruler and above the bottom inside the tab host, once it appears', async () => {
    vi.useFakeTimers();
    try {
      const host = document.createElement('div');
      host.className = 'tab-scroll';
      host.getBoundingClientRect = () => rowAt(0, 500);
      const row = document.createElement('div');
      row.className = 'arrange-row';
      row.dataset.track = 'a7';
      row.getBoundingClientRect = () => rowAt(480, 100);
      document.body.append(host);
      const frames: Array<() => void> = [];
      scrollToRow('a7', document, (run) => frames.push(run));
      // Not there yet: it waits frame by frame.
      frames.shift()!();
      host.append(row);
      while (frames.length > 0) frames.shift()!();
      // Down by the overlap below (480 + 100 − 486), not past the top bound.
      expect(host.scrollTop).toBe(94);
      host.scrollTop = 100;
      row.getBoundingClientRect = () => rowAt(10, 30);
      vi.advanceTimersByTime(250);
      // The second try after 250 ms finds it under the 40 px ruler: up by the overlap.
      expect(host.scrollTop).toBe(70);
      host.remove();
    } finally {
      vi.useRealTimers();
    }
  });

  it('gives up after 20 frames without the row', () => {
    const frames: Array<() => void> = [];
    scrollToRow('none', document, (run) => frames.push(run));
    let n = 0;
    while (frames.length > 0 && n < 100) {
      frames.shift()!();
      n++;
    }
    expect(n).toBe(20);
  });
});

describe('the time dialogs', () => {
  it('asks to reduce a custom 6:4 and inserts 3:2 on the second OK', async () => {
    const apply = vi.fn(() => Promise.resolve());
    await show(<TimeRegionDialog song={song({ tracks: [{ spaces: 32 }] })} track={0} from={0} to={8} apply={apply} close={() => {}} />);
    expect(document.body.textContent).toContain('8 spaces are selected on track 1.');
    await click([...document.querySelectorAll('label')].find((l) => l.textContent?.includes('Custom ratio'))!.querySelector('input')!);
    await type($('[aria-label="Spaces to fit"]') as HTMLInputElement, '6');
    await submit();
    expect(error()).toBe('6:4 reduces to 3:2. Press OK again to use 3:2.');
    await submit();
    expect(apply).toHaveBeenCalledWith([{ op: 'setTimeRegion', track: 0, from: 0, to: 8, spaces: 3, inTimeOf: 2 }]);
  });

  it('previews the polymeter and keeps a refusal in the dialog', async () => {
    const perform = vi.fn(() => Promise.reject('Polymeter passages need at least two tracks.'));
    await show(<PolymeterDialog song={song({ tracks: [{ name: 'Lead' }, { name: 'Bass' }] })} cursor={{ track: 0, s: 0, g: 0 }} close={() => {}} perform={perform} />);
    expect($('p[role=status]')?.textContent).toBe('Lines up after 5 bars of 4/4 = 8 bars of 5/8.');
    await submit();
    expect(perform).toHaveBeenCalledWith('insert_polymeter', { at: 16, cycles: 1, meters: [{ track: 0, beats: 4, unit: 4 }, { track: 1, beats: 5, unit: 8 }] });
    expect(error()).toBe('Polymeter passages need at least two tracks.');
  });
});
