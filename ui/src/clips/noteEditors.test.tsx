import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentClient } from '../document/client';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import type { Song } from '../document/types';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { ChangeRunner } from '../document/changes';
import { flush, render, type Rendered } from '../testing/render';
import type { ProjectMidiTrack } from '../generated/commands';
import type { MidiClip, MidiNote } from './bars';
import { DrumSteps } from './DrumSteps';
import { MidiClipAsTab, forgetStrings } from './MidiClipAsTab';
import { PianoRoll } from './PianoRoll';
import { TabClipRoll } from './TabClipRoll';

const mounted: Rendered[] = [];
beforeEach(() => forgetStrings());
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  vi.useRealTimers();
});

const n = (at: number, key: number, length = 1, velocity = 100): MidiNote => ({ at, length, key, velocity });

/** A back end holding one clip: set_midi_notes replaces its notes, every sent list is kept. */
function backEnd(clip: MidiClip) {
  const fake = new FakeShell();
  const state = { clip, sent: [] as MidiNote[][], edits: [] as unknown[], tab: [] as Array<{ notes: unknown; instrument: unknown }> };
  fake
    .command('set_midi_notes', (args) => {
      state.sent.push(args.notes as MidiNote[]);
      state.clip = { ...state.clip, notes: args.notes as MidiNote[] };
      return documentView();
    })
    .command('midi_notes_as_tab', (args) => {
      state.tab.push({ notes: args.notes, instrument: args.instrument });
      // The back end's own proposal: the highest string that can hold each note.
      const open = args.instrument === 'bass' ? [28, 33, 38, 43] : [40, 45, 50, 55, 59, 64];
      return (args.notes as Array<{ key: number }>).map((x) => {
        for (let s = open.length - 1; s >= 0; s--) if (x.key - open[s]! >= 0 && x.key - open[s]! <= 24) return { string: s, fret: x.key - open[s]! };
        return null;
      });
    })
    .command('midi_groove_presets', () => [{ name: 'Swing 8ths 58%', source: { kind: 'swing', grid: 2, amount: 58 } }])
    .command('midi_groove_of', () => ({ length: 16, grid: 2, offsets: [0, 0.1, 0, 0.1], velocities: [] }))
    .command('midi_note_tool', () => documentView())
    .command('drummer_styles', () => [['rock', 'Rock'], ['funk', 'Funk']])
    .command('drummer_fill_section', () => documentView())
    .command('update_midi_track', () => documentView())
    .command('edit', (args) => {
      state.edits.push(args);
      return documentView();
    });
  return { fake, state };
}

async function mount(fake: FakeShell, view: (c: { runner: ChangeRunner; shell: ReturnType<FakeShell['openWindow']>; tick: number }) => React.ReactNode) {
  const shell = fake.openWindow('main');
  const client = new DocumentClient(shell);
  (client as unknown as { doc: unknown }).doc = documentView();
  const errors: string[] = [];
  let bump = () => {};
  const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
  // The page renders again when the document client takes a change, as the window's store does.
  client.subscribe(() => bump());
  function Host() {
    const [tick, setTick] = useState(0);
    bump = () => setTick((t) => t + 1);
    return <>{view({ runner, shell, tick })}</>;
  }
  const shown = await render(
    <StoreProvider store={new WindowStore(shell, { events: null })}>
      <Host />
    </StoreProvider>,
  );
  mounted.push(shown);
  await flush();
  const $ = (q: string) => shown.container.querySelector<HTMLElement>(q);
  const $$ = (q: string) => Array.from(shown.container.querySelectorAll<HTMLElement>(q));
  return { $, $$, errors, container: shown.container, calls: (name: string) => fake.callsOf(name, 'command').map((c) => c.args) };
}

function pointer(target: Element, type: string, x: number, y: number, mods: Partial<Record<'ctrlKey' | 'shiftKey', boolean>> = {}) {
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, detail: 1, ...mods }));
  });
}

function key(target: Element, k: string, mods: Partial<Record<'ctrlKey' | 'shiftKey', boolean>> = {}) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, key: k, ...mods }));
  });
}

const rollOf = (clip: () => MidiClip, fields: Partial<Parameters<typeof PianoRoll>[0]> = {}) =>
  ({ runner, shell }: { runner: ChangeRunner; shell: ReturnType<FakeShell['openWindow']> }) => (
    <PianoRoll clip={clip()} barStarts={[0, 16, 32]} drums={false} arrangement={null} disabled={false} run={(op) => runner.run(op)} shell={shell} {...fields} />
  );

describe('the piano roll', () => {
  it('adds a note by double-click at the clip end, drags it, and sends sorted whole lists', async () => {
    const b = backEnd({ id: 'k1', start: 0, length: 14.5, notes: [n(0, 64)] });
    const t = await mount(b.fake, rollOf(() => b.state.clip));
    const grid = t.$('.roll-grid')!;
    act(() => void (t.$('[aria-label="Snap"]') as HTMLSelectElement).dispatchEvent(new Event('change', { bubbles: true })));
    const snap = t.$('[aria-label="Snap"]') as HTMLSelectElement;
    act(() => {
      snap.value = '4';
      snap.dispatchEvent(new Event('change', { bubbles: true }));
    });
    act(() => void grid.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 24 * 14.4, clientY: 18 * 67 + 4 })));
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 64), n(12, 60, 2.5)]);
    // The new note is chosen: a drag of 2 snap steps left lands it at 4.
    const added = t.$$('.roll-note').find((e) => e.getAttribute('aria-pressed') === 'true')!;
    expect(added.getAttribute('aria-label')).toBe('Note 2: C4 (MIDI 60), beat 4, velocity 100');
    pointer(added, 'pointerdown', 24 * 12 + 5, 18 * 67 + 4);
    pointer(grid, 'pointermove', 24 * 12 + 5 - 24 * 8, 18 * 67 + 4 - 18);
    pointer(grid, 'pointerup', 24 * 12 + 5 - 24 * 8, 18 * 67 + 4 - 18);
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 64), n(4, 61, 2.5)]);
    expect(t.$('.arrange-toolbar')!.textContent).toContain('1 of 2 notes chosen');
  });

  it('Ctrl+click on a chosen note unchooses it without dragging; Escape drops a drag', async () => {
    const b = backEnd({ id: 'k1', start: 0, length: 16, notes: [n(0, 60), n(4, 62)] });
    const t = await mount(b.fake, rollOf(() => b.state.clip));
    const grid = t.$('.roll-grid')!;
    // The window's keys (where Ctrl+A opens Track Properties) do not see a key the roll used.
    const reached: string[] = [];
    const listener = (e: KeyboardEvent) => reached.push(e.key);
    window.addEventListener('keydown', listener);
    key(grid, 'a', { ctrlKey: true });
    key(grid, 'q', { ctrlKey: true });
    window.removeEventListener('keydown', listener);
    expect(reached).toEqual(['q']);
    expect(t.$('.arrange-toolbar')!.textContent).toContain('2 of 2 notes chosen');
    const first = t.$('.roll-note[data-i="0"]')!;
    pointer(first, 'pointerdown', 5, 18 * 67 + 4, { ctrlKey: true });
    pointer(grid, 'pointermove', 5 + 24 * 3, 18 * 67 + 4, { ctrlKey: true });
    pointer(grid, 'pointerup', 5 + 24 * 3, 18 * 67 + 4, { ctrlKey: true });
    await flush();
    expect(b.state.sent).toEqual([]);
    expect(first.getAttribute('aria-pressed')).toBe('false');
    expect(t.$('.roll-note[data-i="1"]')!.getAttribute('aria-pressed')).toBe('true');
    // A drag cancelled with Escape sends nothing.
    const second = t.$('.roll-note[data-i="1"]')!;
    pointer(second, 'pointerdown', 24 * 4 + 5, 18 * 65 + 4);
    pointer(grid, 'pointermove', 24 * 8, 18 * 65 + 4);
    key(grid, 'Escape');
    pointer(grid, 'pointerup', 24 * 8, 18 * 65 + 4);
    await flush();
    expect(b.state.sent).toEqual([]);
  });

  it('sends the velocity on leaving the field, and the tools on the chosen notes or all', async () => {
    const b = backEnd({ id: 'k1', start: 0, length: 16, notes: [n(0, 60, 1, 90), n(4, 62, 1, 90), n(8, 64, 1, 50)] });
    const t = await mount(b.fake, rollOf(() => b.state.clip));
    const velocity = t.$('[aria-label="Velocity of the chosen notes"]') as HTMLInputElement;
    expect(velocity.disabled).toBe(true);
    const grid = t.$('.roll-grid')!;
    pointer(t.$('.roll-note[data-i="0"]')!, 'pointerdown', 5, 18 * 67 + 4);
    pointer(grid, 'pointerup', 5, 18 * 67 + 4);
    pointer(t.$('.roll-note[data-i="2"]')!, 'pointerdown', 24 * 8 + 5, 18 * 63 + 4, { shiftKey: true });
    pointer(grid, 'pointerup', 24 * 8 + 5, 18 * 63 + 4);
    const field = t.$('[aria-label="Velocity of the chosen notes"]') as HTMLInputElement;
    expect(field.value).toBe('');
    expect(field.placeholder).toBe('mixed');
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, '110');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => field.focus());
    act(() => field.blur());
    await flush();
    expect(t.calls('midi_note_tool')).toEqual([{ clip: 'k1', notes: [0, 2], tool: { op: 'velocity', set: 110 } }]);
    act(() => t.$$('button').find((x) => x.textContent === 'Choose none')!.click());
    act(() => t.$$('button').find((x) => x.textContent === 'Quantize 1/16')!.click());
    await flush();
    expect(t.calls('midi_note_tool')[1]).toEqual({ clip: 'k1', notes: [], tool: { op: 'quantize', grid: 1 } });
    expect(t.$$('button').some((x) => x.textContent === 'Delete all notes')).toBe(true);
  });

  it('applies a read preset groove at the chosen strengths', async () => {
    const b = backEnd({ id: 'k1', start: 0, length: 16, notes: [n(0, 60)] });
    const arrangement = { midiTracks: [{ name: 'Keys', clips: [{ id: 'k1' }] }], audioTracks: [{ name: 'Voice', clips: [{ id: 'a', start: 1.5 }, { id: 'b', start: 3, reversed: true }] }] };
    const t = await mount(b.fake, rollOf(() => b.state.clip, { arrangement }));
    const source = t.$('[aria-label="Groove source"]') as HTMLSelectElement;
    expect(Array.from(source.options).map((o) => o.textContent)).toEqual(['Choose a groove', 'Swing 8ths 58%', 'Keys · k1', 'Voice · 1.50 s']);
    act(() => {
      source.value = 'p0';
      source.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.container.textContent).toContain('4 beats · 4 steps · aligned to the song grid');
    const timing = t.$('[aria-label="Groove timing"]') as HTMLInputElement;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(timing, '40');
      timing.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => t.$$('button').find((x) => x.textContent === 'Apply groove')!.click());
    await flush();
    expect(t.calls('midi_note_tool')).toEqual([{ clip: 'k1', notes: [], tool: { op: 'groove', source: { kind: 'swing', grid: 2, amount: 58 }, timing: 0.4, velocity: 1 } }]);
  });

  it('offers Retry when the presets cannot be read', async () => {
    const b = backEnd({ id: 'k1', start: 0, length: 16, notes: [] });
    let fail = true;
    b.fake.command('midi_groove_presets', () => {
      if (fail) throw new Refusal('No presets here.');
      return [{ name: 'Swing', source: { kind: 'swing', grid: 2, amount: 58 } }];
    });
    const t = await mount(b.fake, rollOf(() => b.state.clip));
    expect(t.container.textContent).toContain('Could not load groove presets: No presets here.');
    fail = false;
    act(() => t.$$('button').find((x) => x.textContent === 'Retry presets')!.click());
    await flush();
    expect(Array.from((t.$('[aria-label="Groove source"]') as HTMLSelectElement).options).map((o) => o.textContent)).toContain('Swing');
  });
});

describe('a MIDI clip as tab', () => {
  const tabOf = (clip: () => MidiClip) => ({ runner, shell }: { runner: ChangeRunner; shell: ReturnType<FakeShell['openWindow']> }) => (
    <MidiClipAsTab clip={clip()} disabled={false} run={(op) => runner.run(op)} shell={shell} barStarts={[0, 16]} />
  );
  const click = (staff: Element, at: number, string: number) => pointer(staff, 'pointerdown', 30 + at * 14 + 3, 5 + (5 - string) * 18);

  it('types 1 then 5 as 15, 1 and a wait as 1, and 3 at once', async () => {
    vi.useFakeTimers();
    const b = backEnd({ id: 'k1', start: 0, length: 16, notes: [] });
    const t = await mount(b.fake, tabOf(() => b.state.clip));
    const staff = t.$('.clip-view-staff')!;
    click(staff, 0, 0);
    key(staff, '1');
    key(staff, '5');
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 55, 2)]);
    click(staff, 4, 0);
    key(staff, '1');
    expect(t.$('.clip-view-cursor')!.textContent).toBe('1');
    await flush();
    expect(b.state.sent.length).toBe(1);
    act(() => void vi.advanceTimersByTime(500));
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 55, 2), n(4, 41, 2)]);
    click(staff, 8, 0);
    key(staff, '3');
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 55, 2), n(4, 41, 2), n(8, 43, 2)]);
  });

  it('keeps a note typed on the B string there after the placement is asked again', async () => {
    const b = backEnd({ id: 'k2', start: 0, length: 16, notes: [] });
    const t = await mount(b.fake, tabOf(() => b.state.clip));
    const staff = t.$('.clip-view-staff')!;
    // Fret 5 on the B string is E4, which the back end would put on the high E string.
    click(staff, 2, 4);
    key(staff, '5');
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(2, 64, 2)]);
    expect(b.state.tab.at(-1)).toEqual({ notes: [{ at: 2, key: 64 }], instrument: 'guitar' });
    const fret = t.$('.clip-view-fret')!;
    expect([fret.dataset.string, fret.textContent, fret.title]).toEqual(['4', '5', 'E4 · string 5 from the low one, fret 5']);
  });

  it('moves the cursor by strings and note starts, and Delete removes the note under it', async () => {
    const b = backEnd({ id: 'k4', start: 0, length: 8, notes: [n(0, 64), n(2.5, 64)] });
    const t = await mount(b.fake, tabOf(() => b.state.clip));
    const staff = t.$('.clip-view-staff')!;
    click(staff, 1, 5);
    const cursor = () => t.$('.clip-view-cursor')!.style.left;
    expect(cursor()).toBe(`${30 + 14}px`);
    key(staff, 'ArrowRight');
    expect(cursor()).toBe(`${30 + 2 * 14}px`);
    key(staff, 'ArrowRight');
    expect(cursor()).toBe(`${30 + 2.5 * 14}px`);
    key(staff, 'ArrowDown');
    key(staff, 'Delete');
    await flush();
    expect(b.state.sent).toEqual([]);
    key(staff, 'ArrowUp');
    key(staff, 'Backspace');
    await flush();
    expect(b.state.sent).toEqual([[n(0, 64)]]);
  });

  it('places nothing until the reply for this instrument comes, and counts what the bass cannot hold', async () => {
    const b = backEnd({ id: 'k3', start: 0, length: 16, notes: [n(0, 40), n(2, 90)] });
    let release: () => void = () => {};
    const t = await mount(b.fake, tabOf(() => b.state.clip));
    expect(t.$$('.clip-view-fret').length).toBe(1);
    expect(t.container.textContent).toContain("1 note can't be placed on the guitar.");
    b.fake.command('midi_notes_as_tab', () => new Promise((r) => (release = () => r([{ string: 0, fret: 12 }, null]))));
    const select = t.$('[aria-label="Show the MIDI clip on"]') as HTMLSelectElement;
    act(() => {
      select.value = 'bass';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.$$('.clip-view-fret').length).toBe(0);
    release();
    await flush();
    expect(t.$$('.clip-view-fret').map((f) => f.textContent)).toEqual(['12']);
    expect(t.container.textContent).toContain("1 note can't be placed on the bass.");
  });
});

function songWith(notes: Array<[number, number, number]>, fields: Partial<Song['tracks'][number]> = {}): Song {
  const view = documentView({ tracks: 1 });
  const track = { ...view.song.tracks[0]!, openKeys: [40, 45, 50, 55, 59, 64], highestFret: 24, notes: notes.map(([s, g, fret]) => ({ s, g, fret, t: String(fret) })), ...fields };
  return { ...view.song, tracks: [track] };
}

describe('a tab track as a piano roll', () => {
  it('refuses an octave no string can hold and says so, and a move is one edit list', async () => {
    const b = backEnd({ id: 'x', start: 0, length: 1, notes: [] });
    const song = songWith([[0, 5, 20], [4, 1, 2]]);
    const t = await mount(b.fake, ({ runner }) => <TabClipRoll song={song} track={0} disabled={false} run={(op) => runner.run(op)} />);
    const area = t.$('.clip-view-keys')!;
    const high = t.$('.clip-view-note[data-string="5"]')!;
    pointer(high, 'pointerdown', 0, 0);
    pointer(area, 'pointerup', 0, 0);
    key(area, 'ArrowUp', { shiftKey: true });
    await flush();
    expect(t.container.textContent).toContain('C7 has no free string there.');
    expect(b.state.edits).toEqual([]);
    // The low note dragged two spaces right and one row up (a key higher) stays on its string.
    const low = t.$('.clip-view-note[data-string="1"]')!;
    pointer(low, 'pointerdown', 100, 100);
    pointer(area, 'pointermove', 128, 90);
    pointer(area, 'pointerup', 128, 90);
    await flush();
    expect(b.state.edits).toEqual([
      {
        edits: [
          { op: 'setNote', track: 0, space: 4, string: 1, value: 'empty' },
          { op: 'setNote', track: 0, space: 6, string: 1, value: { fret: 3 } },
        ],
        merge: false,
      },
    ]);
    // A drag under half a space and half a row does nothing.
    pointer(low, 'pointerdown', 100, 100);
    pointer(area, 'pointerup', 106, 104);
    await flush();
    expect(b.state.edits.length).toBe(1);
  });

  it('adds a note by double-click on the key and space under the pointer, near the fret of the nearest note', async () => {
    const b = backEnd({ id: 'x', start: 0, length: 1, notes: [] });
    // A note at fret 7 on the A string (E3, key 52): rows run from 57 down to 47.
    const song = songWith([[0, 1, 7]]);
    const t = await mount(b.fake, ({ runner }) => <TabClipRoll song={song} track={0} disabled={false} run={(op) => runner.run(op)} />);
    const area = t.$('.clip-view-keys')!;
    expect(t.$$('.clip-view-key').length).toBe(57 - 47 + 1);
    expect(t.$$('.clip-view-key.black').length).toBe(4);
    // Key 55 (G3) is row 2; space 3 starts at 40 + 3 * 14. Fret 5 on the D string is closest to 7.
    act(() => void area.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 40 + 3 * 14 + 5, clientY: 2 * 10 + 4 })));
    await flush();
    expect(b.state.edits).toEqual([{ edits: [{ op: 'setNote', track: 0, space: 3, string: 2, value: { fret: 5 } }], merge: false }]);
    // Left of the notes' start is outside the song.
    act(() => void area.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 10, clientY: 24 })));
    expect(t.container.textContent).toContain('That is outside the song.');
  });

  it('shows the drum-track text for a drum tab track', async () => {
    const b = backEnd({ id: 'x', start: 0, length: 1, notes: [] });
    const song = songWith([], { percussion: true });
    const t = await mount(b.fake, ({ runner }) => <TabClipRoll song={song} track={0} disabled={false} run={(op) => runner.run(op)} />);
    expect(t.container.textContent).toBe("A drum track's lines are drums, not pitches: no piano roll.");
  });
});

describe('the drum steps', () => {
  const stepsOf = (clip: () => MidiClip, track: ProjectMidiTrack = { id: 'm1', program: 0, source: { type: 'builtIn' } }) =>
    ({ runner, shell }: { runner: ChangeRunner; shell: ReturnType<FakeShell['openWindow']> }) => (
      <DrumSteps clip={clip()} track={track} disabled={false} run={(op) => runner.run(op)} shell={shell} sections={[{ name: 'Verse', from: 0, to: 16 }, { name: 'Chorus', from: 16, to: 48 }]} tabTracks={[{ index: 0, name: 'Guitar' }]} barStarts={[0, 16]} />
    );

  it('toggles steps, Shift+click adding an accent, and counts the notes off the grid', async () => {
    const b = backEnd({ id: 'd1', start: 0, length: 32, notes: [n(0, 36, 1, 90), n(0.5, 36), n(3, 61)] });
    const t = await mount(b.fake, stepsOf(() => b.state.clip));
    expect(t.container.textContent).toContain('2 other notes (not on these rows or steps) kept as they are: see the piano roll.');
    const step = (label: string) => t.$(`[aria-label="${label}"]`) as HTMLButtonElement;
    expect(step('Kick, bar 1 step 1').getAttribute('aria-pressed')).toBe('true');
    act(() => step('Snare, bar 2 step 5').dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: true })));
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0, 36, 1, 90), n(0.5, 36), n(3, 61), n(20, 38, 1, 120)]);
    expect(step('Snare, bar 2 step 5, accented').className).toBe('step beat on accent');
    act(() => step('Kick, bar 1 step 1').click());
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(0.5, 36), n(3, 61), n(20, 38, 1, 120)]);
  });

  it('keeps the bars in the page, and the focus on its step, when the view draws again with the same bars', async () => {
    // Each draw hands the grid a new bar list with the same bars. A bar taken out of the page and
    // put back between a press and its release loses that click, and the focused step its focus.
    const b = backEnd({ id: 'd1', start: 0, length: 32, notes: [] });
    const t = await mount(b.fake, stepsOf(() => b.state.clip));
    const step = (label: string) => t.$(`[aria-label="${label}"]`) as HTMLButtonElement;
    const moved: MutationRecord[] = [];
    const watch = new MutationObserver((records) => moved.push(...records));
    watch.observe(t.$('.step-track')!, { childList: true });
    step('Kick, bar 2 step 1').focus();
    act(() => step('Snare, bar 1 step 5').click());
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(4, 38, 1, 90)]);
    expect(step('Snare, bar 1 step 5').getAttribute('aria-pressed')).toBe('true');
    expect(moved.splice(0).concat(watch.takeRecords())).toEqual([]);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Kick, bar 2 step 1');
    watch.disconnect();
  });

  it('sends the kit with the built-in sound only, and fills a section cut to the clip', async () => {
    const b = backEnd({ id: 'd1', start: 8, length: 16, notes: [] });
    const t = await mount(b.fake, stepsOf(() => b.state.clip));
    await flush();
    const kit = t.$('[aria-label="Drum kit"]') as HTMLSelectElement;
    act(() => {
      kit.value = '25';
      kit.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.calls('update_midi_track')).toEqual([{ id: 'm1', patch: { program: 25 } }]);
    const section = t.$('[aria-label="Drummer section"]') as HTMLSelectElement;
    expect(Array.from(section.options).map((o) => o.textContent)).toEqual(['Verse', 'Chorus']);
    act(() => {
      section.value = '1';
      section.dispatchEvent(new Event('change', { bubbles: true }));
    });
    const follows = t.$('[aria-label="Drummer kick follows"]') as HTMLSelectElement;
    act(() => {
      follows.value = '0';
      follows.dispatchEvent(new Event('change', { bubbles: true }));
    });
    act(() => t.$$('button').find((x) => x.textContent === 'Fill Chorus')!.click());
    await flush();
    expect(t.calls('drummer_fill_section')).toEqual([{ clip: 'd1', from: 16, to: 24, style: 'rock', intensity: 1, fill: true, follow: 0 }]);

    const own = await mount(b.fake, stepsOf(() => b.state.clip, { id: 'm2', program: 3, source: { type: 'plugin', plugin: { name: 'Drums' } } }));
    const other = own.$('[aria-label="Drum kit"]') as HTMLSelectElement;
    expect(other.disabled).toBe(true);
    expect(other.selectedOptions[0]!.textContent).toBe('Kit 4');
    expect(own.container.textContent).toContain(' set on its instrument (Devices)');
  });

  it('draws only the bars near the view of a long clip', async () => {
    const b = backEnd({ id: 'd1', start: 0, length: 256 * 16, notes: [] });
    const t = await mount(b.fake, stepsOf(() => b.state.clip));
    // jsdom measures nothing: 1,600 px are assumed, plus 400 px each side.
    expect(t.$$('.step-bar-at').length).toBe(7);
    expect(t.$$('.step').length).toBe(7 * 16 * 11);
  });

  it('labels, lights and toggles the right steps after the bars scroll by and come back', async () => {
    // A bar is 16 × 20 + 6 = 326 px wide. Bar 41 holds an accented kick on its fifth step.
    const b = backEnd({ id: 'd1', start: 0, length: 256 * 16, notes: [n(40 * 16 + 4, 36, 1, 120)] });
    const t = await mount(b.fake, stepsOf(() => b.state.clip));
    const scroller = t.$('.step-scroll') as HTMLElement;
    const scrollTo = (left: number) =>
      act(() => {
        Object.defineProperty(scroller, 'scrollLeft', { value: left, configurable: true });
        scroller.dispatchEvent(new Event('scroll'));
      });
    const drawn = () => t.$$('.step-bar-at:not([hidden]) .step-bar').map((g) => g.getAttribute('aria-label'));
    const labels = () => t.$$('.step').map((x) => x.getAttribute('aria-label'));
    const step = (label: string) => t.$(`[aria-label="${label}"]`) as HTMLButtonElement;
    for (const left of [326, 3000, 9000, 40 * 326]) scrollTo(left);
    // 400 px either side of 1,600 px from bar 41's left edge: bars 39 to 47, in the page's order
    // (the order Tab walks them in).
    expect(drawn()).toEqual(['Bar 39', 'Bar 40', 'Bar 41', 'Bar 42', 'Bar 43', 'Bar 44', 'Bar 45', 'Bar 46', 'Bar 47']);
    for (const g of t.$$('.step-bar-at:not([hidden]) .step-bar')) {
      const bar = g.getAttribute('aria-label')!.slice(4);
      expect(g.parentElement!.querySelector('.step-bar-number')!.textContent).toBe(bar);
      expect(Array.from(g.querySelectorAll('.step'), (x) => x.getAttribute('aria-label')!.split(', ')[1]!.split(' step')[0])).toEqual(Array(176).fill(`bar ${bar}`));
    }
    expect(new Set(labels()).size).toBe(labels().length);
    expect(step('Kick, bar 41 step 5, accented').className).toBe('step beat on accent');
    expect(t.$$('.step.on').map((x) => x.getAttribute('aria-label'))).toEqual(['Kick, bar 41 step 5, accented']);
    act(() => step('Snare, bar 43 step 2').click());
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(40 * 16 + 4, 36, 1, 120), n(42 * 16 + 1, 38, 1, 90)]);
    expect(step('Snare, bar 43 step 2').getAttribute('aria-pressed')).toBe('true');
    // Back at the start: the first bars drawn again, nothing lit there, no label twice.
    scrollTo(0);
    expect(drawn()).toEqual(['Bar 1', 'Bar 2', 'Bar 3', 'Bar 4', 'Bar 5', 'Bar 6', 'Bar 7']);
    expect(new Set(labels()).size).toBe(labels().length);
    expect(step('Kick, bar 1 step 1').getAttribute('aria-pressed')).toBe('false');
    expect(t.$$('.step-bar-at:not([hidden]) .step.on')).toEqual([]);
    act(() => step('Kick, bar 2 step 1').click());
    await flush();
    expect(b.state.sent.at(-1)).toEqual([n(16, 36, 1, 90), n(40 * 16 + 4, 36, 1, 120), n(42 * 16 + 1, 38, 1, 90)]);
  });
});
