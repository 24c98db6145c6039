import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { slotDrags } from '../browser/drag';
import { DocumentClient } from '../document/client';
import { documentView } from '../document/testing/documents';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { FakeTransport } from '../testing/transport';
import type { TransportStore } from '../transport/store';
import { LaunchQuantise } from './LaunchQuantise';
import { SessionView } from './SessionView';
import { badgeText, insertAt, readSession, recordedMessage, visibleRows } from './session';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  slotDrags.set(null);
});

const slot = (name: string, extra: Record<string, unknown> = {}) => ({ id: `c-${name}`, kind: 'audio', name, color: '', length: 16, looping: true, launchMode: 'trigger', quantise: null, rigs: [], ...extra });

function sessionReply() {
  return {
    launchQuantise: '1 bar',
    tracks: [
      { id: 'a-1', kind: 'audio', name: 'Track 1 - Guitar', color: '#ff0000', slots: [slot('Riff', { launchMode: 'gate' }), slot('Hook'), null] },
      { id: 'a-2', kind: 'audio', name: 'Bass', color: '', slots: [null, slot('Loop', { practice: { loopCount: 4, afterLoops: 'stop', speed: null, countIn: 0 } }), null] },
    ],
    scenes: [
      { row: 0, name: 'Intro', section: true, rigs: [], tempo: 120 },
      { row: 1, name: 'Verse', section: true, rigs: [], tempo: 120 },
      { row: 2, name: 'Scene 3', section: false, rigs: [], tempo: null },
    ],
  };
}

async function session(reply: unknown = sessionReply()) {
  const fake = new FakeShell()
    .command('get_session', () => reply)
    .command('launch_clip', () => null)
    .command('launch_scene', () => null)
    .command('set_scene', () => documentView())
    .command('arrangement_clip_to_slot', () => documentView())
    .command('move_slot_clip', () => documentView());
  const shell = fake.openWindow('main');
  const client = new DocumentClient(shell);
  (client as unknown as { doc: unknown }).doc = documentView();
  const transport = new FakeTransport({ playing: true, space: 0, seconds: 0 });
  const errors: string[] = [];
  shown = await render(
    <SessionView
      song={documentView().song}
      shell={shell}
      client={client}
      transport={transport as unknown as TransportStore}
      status={documentView().status}
      onError={(t) => errors.push(t)}
      selectTabTrack={() => {}}
      header={null}
      strip={null}
    />,
  );
  await flush();
  const root = shown.container;
  const calls = (name: string) => fake.callsOf(name, 'command').map((c) => c.args);
  return { fake, root, transport, errors, calls };
}

describe('the session rules', () => {
  it('shows every scene and one more row, or the rows that fit', () => {
    expect(visibleRows(3, 200)).toBe(4);
    // 600 − 160 − 24 − 16 = 400 px: 16 rows of 25.
    expect(visibleRows(3, 600)).toBe(16);
    expect(visibleRows(0, 0)).toBe(1);
  });

  it('counts passes of a looped slot while it plays', () => {
    const s = readSession(sessionReply())!.tracks[1]!.slots[1]!;
    expect(badgeText(s, true, 2)).toBe('2/4');
    expect(badgeText(s, false, 2)).toBe('4x');
  });

  it('reads the recorded message and the insert position', () => {
    expect(recordedMessage('Bass', { row: 1 }, 'Ctrl+Z')).toBe('Recorded into Bass, slot 2. Ctrl+Z undoes it.');
    expect(recordedMessage('Bass', { row: 1, cut: true }, '')).toBe('Recorded into Bass, slot 2 (it ran past the room kept for it and was cut there). Edit > Undo undoes it.');
    expect(recordedMessage('Bass', { row: 0, error: 'No input.' }, '')).toBe('Recording into Bass failed: No input.');
    expect(insertAt(12.34567, 99)).toBe(12.346);
    expect(insertAt(null, 7.0004)).toBe(7);
    expect(insertAt(null, null)).toBe(0);
  });

  it('counts a reply without tracks as not loaded', () => {
    expect(readSession({ launchQuantise: '1/4' })).toBeNull();
    expect(readSession({ tracks: [] })?.launchQuantise).toBe('1 bar');
  });
});

describe('the session view', () => {
  it('waits for a reply with tracks', async () => {
    const { root } = await session({});
    expect(root.textContent).toContain('Loading the Session…');
    expect(root.querySelector('.session-grid')).toBeNull();
  });

  it('shows 4 rows for 3 scenes in a short window, the last with "+ Scene"', async () => {
    const { root, calls } = await session();
    const scenes = root.querySelectorAll('.session-main .session-scene');
    expect(scenes).toHaveLength(4);
    expect(scenes[3]!.classList.contains('empty')).toBe(true);
    expect(root.querySelectorAll('.session-column[data-track="a-1"] .session-slot')).toHaveLength(4);
    expect(root.querySelector('.session-title')!.textContent).toBe('Guitar');
    await act(async () => root.querySelector<HTMLButtonElement>('.scene-add')!.click());
    expect(calls('set_scene')).toEqual([{ scene: { row: 3, name: 'Scene 4' } }]);
  });

  it('sends the release of a gate clip and not of a trigger clip', async () => {
    const { root, calls } = await session();
    const press = async (el: Element) => {
      await act(async () => {
        el.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
        el.dispatchEvent(new MouseEvent('pointerup', { bubbles: true, button: 0 }));
      });
    };
    const launches = root.querySelectorAll('.session-column[data-track="a-1"] .slot-launch');
    await press(launches[0]!);
    expect(calls('launch_clip')).toEqual([
      { track: 'a-1', row: 0, down: true },
      { track: 'a-1', row: 0, down: false },
    ]);
    await press(launches[1]!);
    expect(calls('launch_clip')).toHaveLength(3);
    expect(calls('launch_clip')[2]).toEqual({ track: 'a-1', row: 1, down: true });
  });

  it('refuses an arrangement clip carried to another track and sends nothing', async () => {
    const { root, calls } = await session();
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    expect(root.querySelector('.session-notice.carry')!.textContent).toBe('Drop the clip on an empty slot of Guitar (Esc cancels).');
    const other = root.querySelector('.session-column[data-track="a-2"] .session-slot[data-row="0"]')!;
    await act(async () => other.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(root.querySelector('.session-notice')!.textContent).toContain('An Arrangement clip goes into a slot of its own track.');
    expect(calls('arrangement_clip_to_slot')).toEqual([]);
    // Its own track's filled slot is refused too; its empty slot takes the clip.
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    const filled = root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="0"]')!;
    await act(async () => filled.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    expect(root.querySelector('.session-notice')!.textContent).toContain('That slot has a clip: drop it on an empty one.');
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    const empty = root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="2"]')!;
    await act(async () => empty.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(calls('arrangement_clip_to_slot')).toEqual([{ track: 'a-1', clip: 'k-1', row: 2 }]);
  });

  it('follows the snapshot: playing and queued rows, "2/4", the progress and Back to Arrangement', async () => {
    const { root, transport } = await session();
    const back = root.querySelector<HTMLButtonElement>('.back-to-arrangement')!;
    expect(back.disabled).toBe(true);
    act(() =>
      transport.push({
        session: {
          active: true,
          tracks: [
            { track: 'a-2', playing: 1, queued: null, recording: null, pass: 2, progress: 0.5, offArrangement: true },
            { track: 'a-1', playing: null, queued: { row: 1 }, recording: null, pass: 1, progress: 0, offArrangement: false },
          ],
        },
      }),
    );
    const loop = root.querySelector('.session-column[data-track="a-2"] .session-slot[data-row="1"]')!;
    expect(loop.classList.contains('playing')).toBe(true);
    expect(loop.getAttribute('aria-label')).toBe('Bass slot 2: Loop, playing');
    expect(loop.querySelector('.slot-badge')!.textContent).toBe('2/4');
    expect(loop.querySelector<HTMLElement>('.slot-progress')!.style.width).toBe('50%');
    expect(root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="1"]')!.classList.contains('queued')).toBe(true);
    expect(root.querySelector('.session-column[data-track="a-2"] .session-off')).not.toBeNull();
    expect(back.disabled).toBe(false);
    expect(back.classList.contains('lit')).toBe(true);
  });

  it('takes the session keys only from the grid', async () => {
    const { root, calls } = await session();
    const key = (target: Element, k: string) => act(async () => target.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: `Digit${k}`, bubbles: true })));
    await key(root.querySelector('.session-view')!, '2');
    expect(calls('launch_scene')).toEqual([]);
    await key(root.querySelector('.session-grid')!, '2');
    expect(calls('launch_scene')).toEqual([{ row: 1 }]);
    // Scene 5 does not exist.
    await key(root.querySelector('.session-grid')!, '5');
    expect(calls('launch_scene')).toHaveLength(1);
  });

  it('reports a recorded slot with the undo key', async () => {
    const { root, fake } = await session();
    act(() => fake.backEndEmit('session-recorded', { track: 'a-2', row: 2, cut: false }));
    await flush();
    expect(root.querySelector('.session-notice')!.textContent).toMatch(/^Recorded into Bass, slot 3\. .+ undoes it\./);
  });
});

describe('the launch quantise control', () => {
  it('shows "1 bar" until read, then the session\'s value, and sends a choice at once', async () => {
    let answer: (v: unknown) => void = () => {};
    const fake = new FakeShell().command('get_session', () => new Promise((r) => (answer = r))).command('set_launch_quantise', () => documentView());
    const shell = fake.openWindow('main');
    const client = new DocumentClient(shell);
    (client as unknown as { doc: unknown }).doc = documentView();
    shown = await render(<LaunchQuantise shell={shell} client={client} status={documentView().status} />);
    await flush();
    const select = shown.container.querySelector('select')!;
    expect(select.value).toBe('1 bar');
    expect(select.disabled).toBe(true);
    answer({ launchQuantise: '1/4', tracks: [], scenes: [] });
    await flush();
    expect(select.value).toBe('1/4');
    expect(select.disabled).toBe(false);
    await act(async () => {
      select.value = '2 bars';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(select.value).toBe('2 bars');
    await flush();
    expect(fake.callsOf('set_launch_quantise', 'command').map((c) => c.args)).toEqual([{ quantise: '2 bars' }]);
  });
});
