import { act, type ReactNode } from 'react';
import type { Operation } from '../document/client';
import type { ArrangementReply, CommandName, SlotCell } from '../generated/commands';
import { emptyView } from '../testing/replies';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView, gate } from '../document/testing/documents';
import { afterEach, describe, expect, it } from 'vitest';
import { ArrangementStore } from '../arrangement/store';
import { testArrangement, testSong } from '../arrangement/testing/arrangements';
import { SelectedLaneStore } from '../practice/actions';
import type { Layout } from '../settings/layout';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { ClipDetail } from './ClipDetail';
import { ClipTools } from './ClipTools';
import { CHORD_TEXTS } from './ChordReview';
import { FADES_ALERT, crossfadePair, newClipPlace, practiceSummary, splitPoint, chooseView, bareTrackName, tabClipHeader } from './model';
import { SlotClipForm, SLOT_TEXTS } from './SlotClipForm';
import { ClipTargetStore, openStepEntry } from './target';
import { bar } from '../tab/testing/songs';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** The commands the window store reads its parts with. */
const PART_READS = ['project_settings', 'get_arrangement', 'song_sections', 'armed_tracks', 'midi_input_state'];

/**
 * A fake back end with the arrangement, the window's store over it with its parts read, and a
 * tools client whose commands go through the store's document client.
 */
async function backEnd(arrangement: ArrangementReply = testArrangement()) {
  const fake = new FakeShell();
  const shell = fake.openWindow('main');
  const held = { arrangement };
  fake.command('get_arrangement', () => held.arrangement);
  fake.command('project_settings', () => ({ tracks: [] }));
  fake.command('song_sections', () => []);
  fake.command('armed_tracks', () => []);
  fake.command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
  fake.command('clip_ops', () => ({ update: documentView(), clips: [] }));
  fake.command('update_clip', () => documentView());
  const windowStore = new WindowStore(shell, { events: null });
  (windowStore.client as unknown as { doc: unknown }).doc = documentView();
  await windowStore.readParts();
  const client = {
    document: { status: { docId: 1, stamp: 's' } } as { status: Record<string, unknown> } | null,
    changingDocument: false,
    command: <K extends CommandName>(op: Operation<K>) => windowStore.client.command(op),
  };
  const sent = (name: string) => fake.calls.filter((c) => c.kind === 'command' && c.name === name).map((c) => c.args);
  const within = (node: ReactNode) => <StoreProvider store={windowStore}>{node}</StoreProvider>;
  return { fake, shell, client, sent, held, windowStore, within };
}

const byText = (root: ParentNode, text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
const click = async (el: Element | undefined | null) => {
  expect(el).toBeTruthy();
  await act(async () => (el as HTMLElement).click());
  await flush();
};
function typeInto(input: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}
const blur = (el: HTMLElement) => act(() => el.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));

function layoutSpy() {
  const changes: Array<Partial<Layout>> = [];
  return { changes, change: (patch: Partial<Layout>) => void changes.push(patch) };
}

describe('the clip detail target', () => {
  it('numbers audio and MIDI openings upwards, sets or clears the selected lane and always shows the Clip face', () => {
    const lane = new SelectedLaneStore(null);
    const layout = layoutSpy();
    const store = new ClipTargetStore(lane, layout);
    const a = store.open({ kind: 'midi', track: 'm1', clip: 'k1', tool: 'remove' });
    const b = store.open({ kind: 'midi', track: 'm1', clip: 'k1', tool: 'remove' });
    expect(a.kind === 'midi' && b.kind === 'midi' && b.seq > a.seq).toBe(true);
    expect(lane.get()).toEqual({ kind: 'midi', id: 'm1' });
    store.open({ kind: 'slot', track: 'm1', row: 2 });
    expect(lane.get()).toEqual({ kind: 'midi', id: 'm1' });
    store.open({ kind: 'tab', index: 0 });
    expect(lane.get()).toBeNull();
    const c = store.open({ kind: 'audio', track: 'a1', clip: null });
    expect(c.kind === 'audio' && c.seq > (b as { seq: number }).seq).toBe(true);
    expect(lane.get()).toEqual({ kind: 'audio', id: 'a1' });
    expect(layout.changes).toEqual(Array(5).fill({ detail: true, detailTab: 'clip' }));
  });

  it('opening step entry clears a slot target and a lane that is not MIDI', () => {
    const lane = new SelectedLaneStore(null);
    const layout = layoutSpy();
    const store = new ClipTargetStore(lane, layout);
    store.open({ kind: 'audio', track: 'a1', clip: null });
    store.open({ kind: 'slot', track: 'a1', row: 0 });
    const events = new EventTarget();
    let asked = 0;
    events.addEventListener('tunvale-step-entry-show', () => asked++);
    openStepEntry(store, lane, layout, events);
    expect(store.snapshot()).toBeNull();
    expect(lane.get()).toBeNull();
    expect(layout.changes.at(-1)).toEqual({ detail: true, detailTab: 'clip', tabEditor: false });
    expect(asked).toBe(1);
  });

  it('chooses the target clip of the selected lane, the first clip for another target, else a tab clip', () => {
    const song = testSong();
    const arrangement = testArrangement();
    const target = { kind: 'audio' as const, track: 'a1', clip: 'c2', seq: 3, tool: 'key' as const };
    const view = chooseView(target, { kind: 'audio', id: 'a1' }, arrangement, song, 0);
    expect(view.kind === 'audio' && view.clip?.id === 'c2' && view.tool === 'key').toBe(true);
    const other = chooseView(target, { kind: 'midi', id: 'm1' }, arrangement, song, 0);
    expect(other.kind === 'midi' && other.clip?.id === 'k1' && other.tool === '').toBe(true);
    expect(chooseView(target, { kind: 'audio', id: 'a1' }, null, song, 0)).toEqual({ kind: 'tab', index: 0 });
    expect(chooseView({ kind: 'slot', track: 'a1', row: 1 }, { kind: 'audio', id: 'a1' }, arrangement, song, 0)).toEqual({ kind: 'slot', track: 'a1', row: 1 });
  });

  it('heads a tab clip with its bars, fretted notes and open strings from the highest', () => {
    const song = testSong();
    song.tracks[0] = { ...song.tracks[0]!, name: 'Track 1 - Lead', openKeys: [40, 45, 50, 55, 59, 64], notes: [{ s: 0, g: 0, fret: 3, t: '3' }, { s: 1, g: 1, t: 'x' }] };
    expect(tabClipHeader(song, 0)).toEqual({ title: 'Track 1 · Lead', summary: 'Tab clip · 4 bars · 1 note · 6 strings (E4 B3 G3 D3 A2 E2)' });
    song.tracks[0] = { ...song.tracks[0]!, percussion: true, strings: 5 };
    expect(tabClipHeader(song, 0).summary).toBe('Tab clip · 4 bars · 1 note · 5 drum lines');
  });

  it.each([
    ['Track 2 - Lead', 'Lead'],
    ['track 3: Rhythm', 'Rhythm'],
    ['Track 4 –', 'Track 4 –'],
    ['Trackside', 'Trackside'],
  ])('names the tab clip %j as %j', (name, bare) => expect(bareTrackName(name)).toBe(bare));
});

describe('the clip detail panel', () => {
  async function panel(fields: { arrangement?: ArrangementReply } = {}) {
    const b = await backEnd(fields.arrangement);
    const lane = new SelectedLaneStore(null);
    const layout = layoutSpy();
    const target = new ClipTargetStore(lane, layout);
    const store = new ArrangementStore(new MemoryStorage());
    const runs: unknown[] = [];
    const song = testSong();
    shown = await render(
      b.within(
      <ClipDetail
        song={song}
        shell={b.shell}
        client={b.client}
        tabTrack={0}
        sections={[]}
        disabled={false}
        run={async (op) => {
          runs.push(await op(b.client));
          return true;
        }}
        selectTabTrack={() => {}}
        focusTabEditor={() => {}}
        layout={layout}
        playhead={null}
        arrangement={fields.arrangement ?? testArrangement()}
        store={store}
        target={target}
        lane={lane}
        tabEditor={() => <div className="fake-editor" />}
      />,
      ),
    );
    await flush();
    return { ...b, target, lane, layout, container: shown.container };
  }

  it('opening the same MIDI clip again with a tool restarts the tools in that tool', async () => {
    const t = await panel();
    await act(async () => void t.target.open({ kind: 'midi', track: 'm1', clip: 'k1', tool: 'remove' }));
    await flush();
    expect(t.container.querySelector('[aria-label="Remove track"]')?.textContent).toContain('Remove the MIDI track Keys and its clips?');
    await click(byText(t.container, 'Cancel'));
    expect(t.container.querySelector('[aria-label="Remove track"]')).toBeNull();
    await act(async () => void t.target.open({ kind: 'midi', track: 'm1', clip: 'k1', tool: 'remove' }));
    await flush();
    expect(t.container.querySelector('[aria-label="Remove track"]')).not.toBeNull();
    expect(t.container.querySelector('.clip-detail-head')?.textContent).toBe('KeysMIDI clip · 0 notes');
  });

  it('another clip or track starts on its own first view, whatever view was chosen before', async () => {
    const t = await panel();
    const pressed = () => [...t.container.querySelectorAll('.clip-view-switch button[aria-pressed="true"]')].map((b) => b.textContent);
    expect(pressed()).toEqual(['Tab']);
    await click(byText(t.container, 'Piano roll'));
    expect(pressed()).toEqual(['Piano roll']);
    await act(async () => void t.target.open({ kind: 'midi', track: 'm1', clip: 'k1' }));
    await flush();
    expect(pressed()).toEqual(['Piano roll']);
    await click(byText(t.container, 'Guitar tab'));
    expect(pressed()).toEqual(['Guitar tab']);
    await act(async () => void t.target.open({ kind: 'tab', index: 0 }));
    await flush();
    expect(pressed()).toEqual(['Tab']);
  });

  it("a reversed clip's markers are disabled and say why; an arrow moves a marker and applies it at once", async () => {
    const t = await panel();
    await act(async () => void t.target.open({ kind: 'audio', track: 'a1', clip: 'c2' }));
    await flush();
    const start = () => t.container.querySelector<HTMLElement>('.clip-marker.start')!;
    expect(start().getAttribute('aria-disabled')).toBe('true');
    expect(start().title).toBe('Un-reverse the clip to move its markers');
    act(() => void start().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true })));
    await flush();
    expect(t.sent('clip_ops')).toEqual([]);

    await act(async () => void t.target.open({ kind: 'audio', track: 'a1', clip: 'c1' }));
    await flush();
    // c1: 0.5 s into an 8 s take for 2 s, at 1 s on the song.
    expect(start().style.left).toBe('6.25%');
    act(() => void start().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true })));
    await flush();
    const end = t.container.querySelector<HTMLElement>('.clip-marker.end')!;
    act(() => void end.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', shiftKey: true, bubbles: true })));
    await flush();
    expect(t.sent('clip_ops')).toEqual([
      { ops: [{ op: 'audio', track: 'a1', clip: 'c1', start: 1.01, keepMusic: true }] },
      { ops: [{ op: 'audio', track: 'a1', clip: 'c1', length: 1.9 }] },
    ]);
    expect(t.container.querySelector('.clip-region-summary')?.textContent).toBe('2.00 s of 8.00 s, from 0.50 s into the recording · gain 0.0 dB');
  });

  it('a marker drag applies only past 0.0001 s and keeps 0.01 s from the other marker', async () => {
    const t = await panel();
    await act(async () => void t.target.open({ kind: 'audio', track: 'a1', clip: 'c1' }));
    await flush();
    const wave = t.container.querySelector<HTMLElement>('.audio-clip-wave')!;
    wave.getBoundingClientRect = () => ({ left: 0, width: 800, right: 800, top: 0, bottom: 40, height: 40, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
    const marker = (which: string) => t.container.querySelector<HTMLElement>(`.clip-marker.${which}`)!;
    const drag = (el: HTMLElement, x: number) => {
      act(() => void el.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: 0 })));
      act(() => void el.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientX: x })));
      act(() => void el.dispatchEvent(new MouseEvent('pointerup', { bubbles: true, clientX: x })));
    };
    // 100 px a second: the start at 0.5 s dragged to 50.005 px is 0.00005 s away.
    drag(marker('start'), 50.005);
    await flush();
    expect(t.sent('clip_ops')).toEqual([]);
    // Dragged past the end (2.5 s), the start stops 0.01 s before it.
    drag(marker('start'), 700);
    await flush();
    expect(t.sent('clip_ops')).toEqual([{ ops: [{ op: 'audio', track: 'a1', clip: 'c1', start: 2.99, keepMusic: true }] }]);
  });

  it('fades of 1.5 s and 1 s on a 2-second clip show the alert and disable applying; valid ones send update_clip', async () => {
    const t = await panel();
    await act(async () => void t.target.open({ kind: 'audio', track: 'a1', clip: 'c1' }));
    await flush();
    const form = t.container.querySelector<HTMLFormElement>('form[aria-label="Audio clip settings"]')!;
    const [gain, fadeIn, fadeOut] = [...form.querySelectorAll('input')];
    typeInto(fadeIn!, '1.5');
    typeInto(fadeOut!, '1');
    expect(form.querySelector('[role=alert]')?.textContent).toBe(FADES_ALERT);
    expect(byText(form, 'Apply gain and fades')!.disabled).toBe(true);
    typeInto(fadeOut!, '0.5');
    typeInto(gain!, '-3');
    expect(form.querySelector('[role=alert]')).toBeNull();
    await click(byText(form, 'Apply gain and fades'));
    expect(t.sent('update_clip')).toEqual([{ track: 'a1', clip: 'c1', patch: { gainDb: -3, fadeIn: 1.5, fadeOut: 0.5 } }]);
    await click(byText(form, 'Cancel'));
    expect(t.layout.changes.at(-1)).toEqual({ detailTab: 'devices' });
  });
});

describe('the slot clip form', () => {
  // A session cell as the back end writes it, from the members a test gives.
  const cell = (slot: Partial<SlotCell> | null) => slot && { name: '', looping: true, launchMode: 'trigger', ...slot, practice: slot.practice ?? {} };
  function session(slot: Partial<SlotCell> | null, kind = 'midi') {
    return { launchQuantise: '1 bar', tracks: [{ id: 'm1', kind, name: 'Keys', slots: [null, cell(slot)] }], scenes: [{ row: 1, name: 'Verse' }] };
  }

  it('sends a trimmed, changed name on leaving the field, never a 0-bar length, and the whole practice record', async () => {
    const b = await backEnd();
    let reads = 0;
    b.fake.command('rig_names', () => []);
    b.fake.command('get_session', () => {
      reads++;
      return session({ id: 'sc-1', kind: 'midi', name: 'Riff', length: 32, looping: true, practice: { loopCount: 2, afterLoops: 'next', speed: null, countIn: 0 } });
    });
    let stamp = 1;
    b.fake.command('update_slot_clip', () => documentView({ stamp: `s-${++stamp}` }));
    shown = await render(b.within(<SlotClipForm client={b.client} track="m1" row={1} />));
    await flush();
    const c = shown.container;
    expect(c.querySelector('.clip-detail-head')?.textContent).toBe('Keys · slot 2 (Verse)MIDI clip · 2 bars');
    const name = c.querySelector<HTMLInputElement>('[aria-label="Clip name"]')!;
    typeInto(name, '  Riff ');
    blur(name);
    typeInto(name, '  Hook ');
    blur(name);
    const bars = c.querySelector<HTMLInputElement>('[aria-label="Clip length in bars"]')!;
    typeInto(bars, '0');
    blur(bars);
    typeInto(bars, '2');
    blur(bars);
    typeInto(bars, '1.5');
    blur(bars);
    typeInto(c.querySelector<HTMLSelectElement>('[aria-label="Clip speed"]')!, '75');
    await flush();
    expect(b.sent('update_slot_clip').map((a) => a.patch)).toEqual([{ name: 'Hook' }, { length: 24 }, { practice: { loopCount: 2, afterLoops: 'next', speed: 75, countIn: 0 } }]);
    // The store's read when the form showed, then its one read after each of the three changes.
    expect(reads).toBe(4);
    expect(practiceSummary({ loopCount: 2, afterLoops: 'next', speed: 75, countIn: 1 }, true)).toBe('2 passes, then the next row, speed 75%, count-in 1 bar');
    expect(practiceSummary({ loopCount: 2, afterLoops: 'next', speed: 100, countIn: 2 }, false)).toBe('2x→ +2');
  });

  it('says the track is gone, and shows a refusal in the form', async () => {
    const b = await backEnd();
    b.fake.command('rig_names', () => {
      throw new Refusal('no rigs');
    });
    b.fake.command('get_session', () => session(null));
    shown = await render(b.within(<SlotClipForm client={b.client} track="m9" row={1} />));
    await flush();
    expect(shown.container.textContent).toBe(SLOT_TEXTS.gone);
    await shown.unmount();
    b.fake.command('get_session', () => ({ ...session({ kind: 'section', length: 64 }, 'tab'), tracks: [{ id: 'm1', kind: 'tab', name: 'Gtr', slots: [null, cell({ kind: 'section', length: 64 })] }, { id: 'a1', kind: 'audio', name: 'Vox', slots: [] }] }));
    b.fake.command('update_slot_clip', () => {
      throw new Refusal('That slot is empty.');
    });
    shown = await render(b.within(<SlotClipForm client={b.client} track="m1" row={1} />));
    await flush();
    const c = shown.container;
    expect(c.querySelector('.slot-form.slot-section')).not.toBeNull();
    expect(c.querySelector<HTMLSelectElement>('[aria-label="Loop count"]')!.disabled).toBe(false);
    typeInto(c.querySelector<HTMLSelectElement>('[aria-label="Rig for Vox in this slot"]')!, '');
    await flush();
    expect(c.querySelector('[role=alert]')?.textContent).toBe('That slot is empty.');
  });
});

describe('the clip tools', () => {
  async function tools(fields: { kind?: 'audio' | 'midi' | 'tab'; track?: string; clip?: string | null; arrangement?: ArrangementReply; playhead?: number | null; select?: string[]; song?: ReturnType<typeof testSong> }) {
    const b = await backEnd(fields.arrangement);
    const store = new ArrangementStore(new MemoryStorage());
    if (fields.select) store.update({ selection: fields.select.map((clip) => ({ kind: 'audio' as const, track: fields.track ?? 'a1', clip })) });
    let done = 0;
    shown = await render(
      b.within(
      <ClipTools
        song={fields.song ?? testSong()}
        shell={b.shell}
        client={b.client}
        kind={fields.kind ?? 'audio'}
        track={fields.track ?? 'a1'}
        tabIndex={0}
        clip={fields.clip === undefined ? 'c1' : fields.clip}
        tool=""
        playhead={fields.playhead ?? null}
        store={store}
        done={() => done++}
        undoKey="Ctrl+Z"
      />,
      ),
    );
    await flush();
    return { ...b, store, container: shown.container, done: () => done };
  }

  it('crossfade needs two clips touching within 10⁻⁶ s: a 1 ms gap keeps it off', async () => {
    const touching = { id: 'c3', take: 't1', start: 3, offset: 0, length: 1 };
    const gap = { id: 'c3', take: 't1', start: 3.001, offset: 0, length: 1 };
    const c1 = testArrangement().audioTracks![0]!.clips![0]!;
    expect(crossfadePair([c1, touching])).not.toBeNull();
    expect(crossfadePair([c1, gap])).toBeNull();
    const arrangement = testArrangement();
    arrangement.audioTracks![0]!.clips!.push(gap);
    const t = await tools({ arrangement, select: ['c3'] });
    expect(byText(t.container, 'Crossfade')!.disabled).toBe(true);
    expect(byText(t.container, 'Crossfade')!.title).toBe('Choose two touching clips');
    gap.start = 3.0000005;
    await shown!.unmount();
    const u = await tools({ arrangement, select: ['c3'] });
    await click(byText(u.container, 'Crossfade'));
    expect(u.sent('crossfade_clips')).toEqual([{ track: 'a1', left: 'c1', right: 'c3', length: null }]);
  });

  // Each write replies with a view at a new stamp: the store reads each part once after it, and
  // the tools read nothing themselves.
  it.each<[string, { kind?: 'audio' | 'midi'; track?: string; clip?: string; playhead?: number }, string[], string]>([
    ['an audio clip muted', {}, ['Mute'], 'update_clip'],
    ['an audio clip reversed', {}, ['Reverse'], 'reverse_clips'],
    ['an audio clip normalised', {}, ['Normalise'], 'normalise_clips'],
    ['a MIDI clip muted', { kind: 'midi', track: 'm1', clip: 'k1' }, ['Mute'], 'update_midi_clip'],
    ['a MIDI clip split', { kind: 'midi', track: 'm1', clip: 'k1', playhead: 0.3 }, ['Split at playhead'], 'split_midi_clip'],
    ['an audio track removed', {}, ['Remove track…', 'Remove track'], 'remove_audio_track'],
  ])('%s is not followed by a read of what it wrote', async (_name, fields, clicks, command) => {
    const t = await tools(fields);
    t.fake.command(command, () => documentView({ stamp: 's-2' }));
    t.fake.calls.length = 0;
    for (const label of clicks) await click(byText(t.container, label));
    await flush(20);
    const names = t.fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe(command);
    expect(names.slice(1).sort()).toEqual([...PART_READS].sort());
  });

  it("an action ends only once the store's arrangement after it is in, so the next click acts on the clip as it now is", async () => {
    const t = await tools({});
    t.fake.command('update_clip', () => documentView({ stamp: 's-2' }));
    const after = gate<ArrangementReply>();
    const muted = testArrangement();
    muted.audioTracks![0]!.clips![0]!.muted = true;
    t.fake.command('get_arrangement', () => after.promise);
    await click(byText(t.container, 'Mute'));
    expect(t.sent('update_clip')).toEqual([{ track: 'a1', clip: 'c1', patch: { muted: true } }]);
    // The arrangement from before the write is still the store's: the tools stay busy.
    expect(byText(t.container, 'Mute')!.disabled).toBe(true);
    await click(byText(t.container, 'Mute'));
    expect(t.sent('update_clip')).toHaveLength(1);
    await act(async () => after.resolve(muted));
    await flush(20);
    await click(byText(t.container, 'Unmute'));
    expect(t.sent('update_clip')).toEqual([
      { track: 'a1', clip: 'c1', patch: { muted: true } },
      { track: 'a1', clip: 'c1', patch: { muted: false } },
    ]);
  });

  it('tempo, chords and To MIDI are off for a reversed clip', async () => {
    const t = await tools({ clip: 'c2' });
    for (const label of ['Detect tempo → Warp…', 'Detect chords…', 'To MIDI: melody', 'To MIDI: drums']) expect(byText(t.container, label)!.disabled).toBe(true);
    expect(byText(t.container, 'Reverse')!.getAttribute('aria-pressed')).toBe('true');
    expect(byText(t.container, 'Detect key')!.disabled).toBe(false);
  });

  it('places New MIDI clip in a 12-space first bar and 16 spaces past the last bar start', () => {
    expect(newClipPlace(testSong({ bars: [0, 12, 28, 44].map((space) => bar(space)) }), 0)).toEqual({ start: 0, length: 12 });
    expect(newClipPlace(testSong(), 48 + 3)).toEqual({ start: 64, length: 16 });
    expect(newClipPlace(testSong(), 64 + 3)).toEqual({ start: 80, length: 16 });
    expect(newClipPlace(testSong(), 16)).toEqual({ start: 16, length: 16 });
  });

  it('New MIDI clip goes after the last clip of the track', async () => {
    const t = await tools({ kind: 'midi', track: 'm1', clip: 'k1' });
    t.fake.command('add_midi_clip', () => null);
    await click(byText(t.container, 'New MIDI clip'));
    // k2 ends at 20: the first bar at or after it is the one at 32.
    expect(t.sent('add_midi_clip')).toEqual([{ track: 'm1', start: 32, length: 16 }]);
  });

  it('splits a MIDI clip only with the playhead strictly inside it, to 3 decimals', async () => {
    const song = testSong();
    const clip = { id: 'k1', start: 0, length: 8 };
    // 120 BPM: a space is 0.125 s.
    expect(splitPoint(song, clip, 1.00004)).toBeNull();
    expect(splitPoint(song, clip, 0.5)).toBe(4);
    expect(splitPoint(song, clip, 0.00001)).toBeNull();
    expect(splitPoint(song, clip, 0.999999)).toBeNull();
    expect(splitPoint(song, clip, null)).toBeNull();
    const t = await tools({ kind: 'midi', track: 'm1', clip: 'k1', playhead: 0.3 });
    t.fake.command('split_midi_clip', () => null);
    await click(byText(t.container, 'Split at playhead'));
    expect(t.sent('split_midi_clip')).toEqual([{ id: 'k1', at: 2.4 }]);
  });

  it('imports a WAV at the end of the last clip through the open dialog', async () => {
    const t = await tools({});
    t.fake.command('import_audio', () => null);
    t.fake.answerDialogs('/tmp/riff.wav');
    await click(byText(t.container, 'Import WAV…'));
    expect(t.fake.callsOf('dialog.open')[0]!.args).toMatchObject({ multiple: false, filters: [{ name: 'Wave audio', extensions: ['wav'] }] });
    expect(t.sent('import_audio')).toEqual([{ track: 'a1', path: '/tmp/riff.wav', start: 6 }]);
  });

  it('bounces a tab track with the box off keeping its sound: the guide plays always; the progress subscription ends', async () => {
    const t = await tools({ kind: 'tab', track: 't1', clip: null });
    let release: (v: unknown) => void = () => {};
    t.fake.command('bounce_track', () => new Promise((r) => (release = r)));
    t.fake.command('update_audio_track', () => null);
    t.fake.command('cancel_export', () => null);
    await click(byText(t.container, 'Bounce in place…'));
    const box = t.container.querySelector<HTMLInputElement>('[aria-label="Bounce in place"] input[type=checkbox]')!;
    expect(box.checked).toBe(true);
    await click(box);
    await click(byText(t.container, 'Bounce'));
    expect(t.sent('bounce_track')).toEqual([{ track: 't1', muteSource: false }]);
    t.fake.backEndEmit('export-progress', { part: 0, parts: 1, label: 'Bounce', fraction: 0.5 });
    await flush();
    expect(t.container.querySelector<HTMLProgressElement>('[aria-label="Bounce progress"]')!.value).toBe(0.5);
    await click(byText(t.container, 'Cancel bounce'));
    expect(t.sent('cancel_export')).toEqual([{}]);
    await act(async () => release({ update: emptyView(), seconds: 12.5, notes: ['Clipped once.'], track: 'a-9' }));
    await flush();
    expect(t.sent('update_audio_track')).toEqual([{ id: 'a-9', patch: { guide: 'alwaysPlay' } }]);
    expect(t.container.querySelector('[aria-label="Result"]')?.textContent).toBe("Bounced Guitar: 12.50 s of audio on a new track. The tab's own sound still plays. Clipped once.Dismiss");
    expect(t.container.querySelector('[aria-label="Bounce progress"]')).toBeNull();
    // The subscription ended: a later progress event changes nothing.
    t.fake.backEndEmit('export-progress', { part: 0, parts: 1, label: 'Bounce', fraction: 0.9 });
    await flush();
    expect(t.container.querySelector('[aria-label="Bounce progress"]')).toBeNull();
  });

  it('removes the track after the confirmation, empties the selection and reports done', async () => {
    const t = await tools({ select: ['c1'] });
    t.fake.command('remove_audio_track', () => null);
    await click(byText(t.container, 'Remove track…'));
    expect(t.container.querySelector('[role=alertdialog]')?.textContent).toContain('Remove the audio track Vocal and its clips? Its take files stay on disk. Ctrl+Z brings it back.');
    await click(byText(t.container.querySelector('[role=alertdialog]')!, 'Remove track'));
    expect(t.sent('remove_audio_track')).toEqual([{ id: 'a1' }]);
    expect(t.store.get().selection).toEqual([]);
    expect(t.done()).toBe(1);
  });

  it('a refusal shows as it stands and one action runs at a time', async () => {
    const t = await tools({});
    let release: (v: unknown) => void = () => {};
    let calls = 0;
    t.fake.command('normalise_clips', () => {
      calls++;
      return new Promise((r) => (release = r));
    });
    await click(byText(t.container, 'Normalise'));
    expect(byText(t.container, 'Normalise')!.disabled).toBe(true);
    await act(async () => release(null));
    await flush();
    t.fake.command('reverse_clips', () => {
      throw new Refusal("That clip can't be reversed.");
    });
    await click(byText(t.container, 'Reverse'));
    expect(calls).toBe(1);
    expect(t.container.querySelector('[role=alert]')?.textContent).toBe("That clip can't be reversed.");
  });

  it('the chord review refuses to apply after the document was replaced, and needs every name', async () => {
    const t = await tools({});
    t.fake.command('audio_clip_chords', () => [
      { seconds: 1, space: 8, name: 'C', fit: 0.9 },
      { seconds: 2.5, space: 20, name: 'G', fit: 0.5 },
    ]);
    t.fake.command('put_chords_on_track', () => null);
    await click(byText(t.container, 'Detect chords…'));
    const review = t.container.querySelector('[aria-label="Detected chords"]')!;
    expect(review.querySelector('.chord-review-list tbody')?.textContent).toBe('1.00 s90%2.50 s50% · Review');
    expect([...review.querySelectorAll<HTMLInputElement>('tbody input')].map((i) => i.value)).toEqual(['C', 'G']);
    typeInto(review.querySelector<HTMLSelectElement>('[aria-label="Chord destination track"]')!, '0');
    typeInto(review.querySelector<HTMLInputElement>('[aria-label="Chord 2 name"]')!, '  ');
    expect(byText(review, 'Apply chord symbols')!.disabled).toBe(true);
    typeInto(review.querySelector<HTMLInputElement>('[aria-label="Chord 2 name"]')!, ' G7 ');
    t.client.document = { status: { docId: 2 } };
    await click(byText(review, 'Apply chord symbols'));
    expect(review.querySelector('[role=alert]')?.textContent).toBe(CHORD_TEXTS.changed);
    expect(t.sent('put_chords_on_track')).toEqual([]);
    t.client.document = { status: { docId: 1 } };
    await click(byText(review, 'Apply chord symbols'));
    expect(t.sent('put_chords_on_track')).toEqual([{ track: 0, chords: [{ seconds: 1, space: 8, name: 'C', fit: 0.9 }, { seconds: 2.5, space: 20, name: 'G7', fit: 0.5 }] }]);
  });

  it('take to tab tells how many notes it wrote and how to undo it', async () => {
    const arrangement = testArrangement();
    const t = await tools({ arrangement, select: ['c1'] });
    t.fake.command('take_to_tab', () => ({ update: emptyView(), notes: 14, skipped: 0 }));
    await click(byText(t.container, 'Take to tab…'));
    const form = t.container.querySelector('[aria-label="Take to tab"]')!;
    expect(form.querySelector('select')?.textContent).toBe('1. Guitar');
    await click(byText(form, 'Make tab'));
    expect(t.sent('take_to_tab')).toEqual([{ audioTrack: 'a1', track: 0, from: 1, to: 3, grid: 1, keep: false }]);
    expect(t.container.querySelector('[aria-label="Result"] span')?.textContent).toBe('Take to tab: 14 notes written on Guitar. Check the result; Ctrl+Z undoes it.');
  });
});
