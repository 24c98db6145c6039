import fc from 'fast-check';
import { act, createElement, Profiler } from 'react';
import { describe, expect, it } from 'vitest';
import type { Song } from '../document/types';
import { AutomationViewState } from '../mirror/automationView';
import { EMPTY_MIRROR, type MirrorState } from '../mirror/mirror';
import { readPayload, type ArrangementReply, type Args } from '../generated/commands';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { song as makeSong } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import { render } from '../testing/render';
import { toSnapshot } from '../transport/store';
import { PayloadMismatch } from '../wire/shapes';
import { transportReport } from '../transport/testing';
import type { Operation } from '../document/client';
import { AutomationRecorder, type RangeEdit, type RecorderClient } from './recorder';
import { simplify, type Sample } from './simplify';
import { rowTargets, target } from './targets';
import { shellWriter } from '../testing/writer';

// 120 BPM: a space lasts 0.125 s; one tab track of 64 spaces (8 s), a bus b1 and a cue bus.
function studio(fields: { arrangement?: ArrangementReply; song?: Song } = {}) {
  const fake = new FakeShell();
  const replaced: RangeEdit[][] = [];
  fake.command('set_automation_holds', () => null);
  fake.command('preview_effect_param', () => null);
  fake.command('set_view_state', () => null);
  const shell = fake.openWindow('main');
  const song = fields.song ?? makeSong({ path: '', length: 64, tracks: [{ id: 't1', spaces: 64 }] });
  const arrangement: ArrangementReply = fields.arrangement ?? {
    audioTracks: [],
    midiTracks: [],
    buses: [
      { id: 'b1', name: 'Reverb', kind: 'return', mix: { gainDb: -3, pan: 0 }, automation: [] },
      { id: 'c1', name: 'Cue', kind: 'cue' },
    ],
    tabRouting: { t1: { output: null, sends: [{ bus: 'b1', levelDb: -12 }, { bus: 'c1', levelDb: 0 }] } },
  };
  const state: MirrorState = { ...EMPTY_MIRROR, arrangement };
  const mirror = { snapshot: () => state };
  const view = new AutomationViewState(shellWriter(shell), {});
  let ms = 0;
  const storage = new MemoryStorage();
  const recorder = new AutomationRecorder({ shell, mirror, view, storage, now: () => ms });
  // The recorder reads nothing of the reply.
  const client = {
    command: (async (op: Operation) => {
      if (op.name === 'replace_automation_ranges') replaced.push(op.args.edits);
      return null;
    }) as RecorderClient['command'],
  };
  const errors: string[] = [];
  recorder.attach({ song, path: null, docId: 1 }, client, (t) => errors.push(t));
  const volume = rowTargets(song, state, 't1')[0]!;
  const busGain = rowTargets(song, state, 'bus:b1')[0]!;
  /** Plays from `from` to `to` seconds with a report every 33 ms, calling `at` before each report. */
  const play = (from: number, to: number, at: (seconds: number) => void = () => {}) => {
    for (let s = from; s <= to + 1e-9; s += 0.033) {
      at(s);
      ms += 33;
      recorder.onTransport(transportReport({ playing: true, countingIn: false, seconds: s, space: s * 8 }));
    }
  };
  const stop = (seconds: number) => {
    ms += 33;
    recorder.onTransport(transportReport({ playing: false, countingIn: false, seconds, space: seconds * 8 }));
  };
  const holds = () => fake.callsOf('set_automation_holds', 'command').map((c) => c.args as Args['set_automation_holds']);
  return { fake, recorder, view, song, state, replaced, errors, volume, busGain, play, stop, holds, storage, client, advance: (n: number) => (ms += n), partReads: () => fake.calls.filter((c) => ['project_settings', 'get_arrangement', 'current_document'].includes(c.name)).map((c) => c.name) };
}

describe('the automation recorder', () => {
  it('writes a touch move between 2.0 s and 3.5 s only there, then restores the previous value', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('t1', 'touch');
    let value = 100;
    s.play(0, 5, (t) => {
      if (Math.abs(t - 1.98) < 0.017) s.recorder.grab(s.volume);
      if (t > 2 && t < 3.5) s.recorder.move(s.volume, (value -= 1));
      if (Math.abs(t - 3.5) < 0.017) s.recorder.release(s.volume);
    });
    s.stop(5);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(1);
    const [edit] = s.replaced[0]!;
    expect(edit!.lane).toEqual({ kind: 'track', track: 0, effect: 'mix', param: 'volume' });
    expect(edit!.from).toBe(15);
    // Released at 3.498 s: space 27.
    const ats = edit!.points.map((p) => p.at);
    expect(Math.min(...ats)).toBe(15);
    // The restoring point: the strip's own level (no older points), as a step at the next space.
    expect(edit!.to).toBe(27);
    expect(edit!.points[edit!.points.length - 1]).toEqual({ at: 28, value: 100, ramp: false });
    expect(edit!.points[0]!.ramp).toBe(false);
    expect(edit!.points.slice(1, -1).every((p) => p.ramp)).toBe(true);
    // The replacement's view moves the stamp; the recorder reads nothing after it.
    expect(s.partReads()).toEqual([]);
    // The volume was held while moved and let go at the end.
    const sent = s.holds();
    expect(sent.some((h) => h.holds.some((x) => 'value' in x))).toBe(true);
    expect(sent[sent.length - 1]!.holds).toEqual([{ target: { kind: 'track', track: 0, param: 'volume' } }]);
  });

  it('commits each loop round apart when the playhead jumps back', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'latch');
    s.play(0, 1.5, (t) => {
      if (t > 0.5 && !s.recorder.isCapturing(s.busGain.key)) s.recorder.grab(s.busGain);
      if (t > 0.5) s.recorder.move(s.busGain, -20);
    });
    s.play(0, 1.5, (t) => {
      if (t > 0.2) s.recorder.move(s.busGain, -30);
    });
    s.stop(1.5);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(2);
    const first = s.replaced[0]![0]!;
    const second = s.replaced[1]![0]!;
    expect(first.points.some((p) => p.value === -20)).toBe(true);
    expect(first.points.some((p) => p.value === -30)).toBe(false);
    // The second round starts at the lane's value (no points: the bus's own gain) and holds on while grabbed.
    expect(second.from).toBeCloseTo(0, 6);
    expect(second.points[0]).toMatchObject({ value: -3, ramp: false });
    expect(second.points.some((p) => p.value === -30)).toBe(true);
  });

  it('keeps one latch pass when the page stalls and its reports arrive bunched, then late', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('t1', 'latch');
    s.play(0, 1, (t) => {
      if (t > 0.5 && !s.recorder.isCapturing(s.volume.key)) s.recorder.grab(s.volume);
      if (t > 0.5) s.recorder.move(s.volume, 40);
    });
    // A stall: three reports 2 ms apart (the clock's rate reaches its cap), then one 100 ms later
    // that is only 33 ms further on. The song went on forward throughout.
    let at = 1.033;
    for (let i = 0; i < 3; i++, at += 0.033) {
      s.advance(2);
      s.recorder.onTransport(transportReport({ playing: true, countingIn: false, seconds: at, space: at * 8 }));
    }
    s.advance(100);
    s.recorder.onTransport(transportReport({ playing: true, countingIn: false, seconds: at, space: at * 8 }));
    s.recorder.release(s.volume);
    s.play(at + 0.033, 2);
    s.stop(2);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(1);
    const [edit] = s.replaced[0]!;
    // Latched at the value let go of until the stop (2 s: space 16); the old level comes back only after it.
    expect(edit!.to).toBe(16);
    expect(edit!.points.filter((p) => p.at <= 16).every((p) => p.value === 40)).toBe(true);
  });

  it('writes a flat line of the current value, simplified to one point, for a write row nothing moved', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'write');
    s.play(1, 3);
    s.stop(3);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(1);
    const edits = s.replaced[0]!;
    expect(edits.map((e) => ('param' in e.lane ? e.lane.param : null))).toEqual(['gain', 'pan']);
    expect(edits[0]!.points).toEqual([{ at: 1, value: -3, ramp: false }]);
    expect(edits[1]!.points).toEqual([{ at: 1, value: 0, ramp: false }]);
  });

  it('captures nothing with arm off, but still holds the off rows while playing', async () => {
    const s = studio();
    await settle();
    s.recorder.setArm(false);
    expect(s.storage.getItem('tunvale.automationArm')).toBe('false');
    s.recorder.setRowMode('t1', 'off');
    s.recorder.setRowMode('bus:b1', 'write');
    s.play(0, 1, (t) => {
      if (t === 0) s.recorder.grab(s.busGain);
      s.recorder.move(s.busGain, -40);
    });
    expect(s.recorder.isCapturing(s.busGain.key)).toBe(false);
    const first = s.holds().find((h) => h.holds.length > 0)!;
    expect(first).toEqual({
      holds: [
        { target: { kind: 'track', track: 0, param: 'volume' }, off: true },
        { target: { kind: 'track', track: 0, param: 'pan' }, off: true },
        { target: { kind: 'send', track: 't1', bus: 'b1' }, off: true },
      ],
      clear: false,
    });
    s.stop(1);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(0);
    expect(s.holds().at(-1)!.holds.every((h) => !('off' in h) && !('value' in h))).toBe(true);
  });

  it('keeps one sample with the second value for two moves 3 ms apart', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'latch');
    s.play(0.934, 0.967);
    s.play(1.0, 1.0);
    s.recorder.grab(s.busGain);
    s.advance(10);
    s.recorder.move(s.busGain, -10);
    s.advance(3);
    s.recorder.move(s.busGain, -20);
    s.advance(7);
    s.recorder.release(s.busGain);
    s.stop(1.02);
    await s.recorder.settled();
    const points = s.replaced[0]![0]!.points;
    expect(points.some((p) => p.value === -10)).toBe(false);
    const moved = points.filter((p) => p.value === -20);
    expect(moved).toHaveLength(1);
    expect(moved[0]!.at).toBeCloseTo(1.01, 6);
  });

  it('sends previews for effect parameters of tracks and ends them when the capture ends', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('t1', 'touch');
    const drive = target('t1', { kind: 'track', track: 0, effect: 'fx1', param: 'drive' }, null, 0, 10, 5);
    s.play(0, 0.2);
    s.recorder.grab(drive);
    s.recorder.move(drive, 7);
    s.recorder.release(drive);
    const previews = s.fake.callsOf('preview_effect_param', 'command').map((c) => c.args.value);
    expect(previews).toEqual([5, 7, null]);
  });

  it('keeps the rate measured between reports, within 0 to 2', async () => {
    const s = studio();
    await settle();
    s.play(0, 0);
    s.advance(100);
    s.recorder.onTransport(transportReport({ playing: true, seconds: 0.5 }));
    expect(s.recorder.rate).toBe(2);
    s.advance(20);
    expect(s.recorder.now()).toBeCloseTo(0.54, 9);
    s.advance(500);
    expect(s.recorder.now()).toBeCloseTo(0.7, 9);
    // Behind the run-on clock but ahead of the last report: no jump, the rate is measured again.
    s.recorder.onTransport(transportReport({ playing: true, seconds: 0.6 }));
    expect(s.recorder.rate).toBeCloseTo(0.1 / 0.52, 9);
    s.advance(3);
    s.recorder.onTransport(transportReport({ playing: true, seconds: 0.65 }));
    // 3 ms is too short to measure: the rate stays.
    expect(s.recorder.rate).toBeCloseTo(0.1 / 0.52, 9);
  });

  it('follows the transport event once attached', async () => {
    const s = studio();
    await settle();
    s.fake.backEndEmit('transport', transportReport({ playing: true, seconds: 1 }));
    await settle();
    expect(s.recorder.playing).toBe(true);
    expect(s.recorder.now()).toBe(1);
  });

  it('waits for the count-in before it captures', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'write');
    s.recorder.onTransport(transportReport({ playing: true, countingIn: true, seconds: 0 }));
    expect(s.recorder.playing).toBe(false);
    s.play(0, 0.1);
    expect(s.recorder.isCapturing(s.busGain.key)).toBe(true);
  });
});

describe('mends of the automation recorder', () => {
  it('drops a pass of one untitled song when another untitled song is attached', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'write');
    s.play(0, 1);
    const before = s.holds().length;
    s.recorder.attach({ song: s.song, path: null, docId: 2 }, s.client, () => {});
    expect(s.holds()[before]).toEqual({ holds: [], clear: true });
    s.recorder.setRowMode('bus:b1', 'read');
    s.play(1.033, 1.5);
    s.stop(1.5);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(0);
  });

  it('keeps the pass when the same document is attached again', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('bus:b1', 'write');
    s.play(0, 1);
    s.recorder.attach({ song: s.song, path: null, docId: 1 }, s.client, () => {});
    s.stop(1);
    await s.recorder.settled();
    expect(s.replaced).toHaveLength(1);
  });

  it('lets go of every hold when disposed', async () => {
    const s = studio();
    await settle();
    s.recorder.setRowMode('t1', 'off');
    s.play(0, 0.5);
    s.recorder.dispose();
    expect(s.holds().at(-1)).toEqual({ holds: [], clear: true });
  });
});

describe('simplifying a curve', () => {
  const curve = fc.array(fc.tuple(fc.double({ min: 0, max: 100, noNaN: true }), fc.double({ min: -60, max: 12, noNaN: true })), { minLength: 1, maxLength: 60 });

  it('leaves every dropped sample within the tolerance of the kept line', () => {
    fc.assert(
      fc.property(curve, fc.double({ min: 0, max: 5, noNaN: true }), (raw, tolerance) => {
        const points: Sample[] = [...raw].sort((a, b) => a[0] - b[0]);
        const kept = simplify(points, tolerance);
        expect(kept.length).toBeGreaterThanOrEqual(1);
        expect(kept[0]).toBe(points[0]);
        // Each sample lies between two kept points (by index) or after the last one, which holds.
        const index = kept.map((k) => points.indexOf(k));
        points.forEach(([x, y], i) => {
          const j = index.findIndex((k) => k >= i);
          if (j < 0) {
            expect(Math.abs(y - kept[kept.length - 1]![1])).toBeLessThanOrEqual(tolerance + 1e-6);
            return;
          }
          if (index[j] === i) return;
          const [x0, y0] = kept[j - 1]!;
          const [x1, y1] = kept[j]!;
          const line = x1 === x0 ? y0 : y0 + ((y1 - y0) * (x - x0)) / (x1 - x0);
          expect(Math.abs(y - line)).toBeLessThanOrEqual(tolerance + 1e-6);
        });
      }),
    );
  });

  it('keeps a sample off the line when the span between its neighbours is tiny', () => {
    const points: Sample[] = [
      [5e-323, 1e-6],
      [5e-323, 0],
      [5.4e-323, 0],
    ];
    // The last point repeats the one before it and goes.
    expect(simplify(points, 0)).toEqual(points.slice(0, 2));
  });

  it('drops trailing repeats and keeps corners', () => {
    expect(
      simplify(
        [
          [0, 0],
          [1, 0],
          [2, 10],
          [3, 10],
          [4, 10],
        ],
        0.1,
      ),
    ).toEqual([
      [0, 0],
      [1, 0],
      [2, 10],
    ]);
    expect(simplify([[0, 5]], 1)).toEqual([[0, 5]]);
  });
});

describe('payload readers', () => {
  it('refuses a transport payload of another shape, and makes finite numbers of any it takes', () => {
    const numbers = fc.oneof(fc.double(), fc.constant(null));
    const payloads = fc.oneof(fc.anything(), fc.record({ space: numbers, seconds: numbers, bpm: numbers }).map((n) => ({ ...transportReport(), ...n })));
    fc.assert(
      fc.property(payloads, (payload) => {
        let snap;
        try {
          snap = toSnapshot(readPayload('transport', payload));
        } catch (e) {
          expect(e).toBeInstanceOf(PayloadMismatch);
          return;
        }
        expect(Number.isFinite(snap.seconds) && Number.isFinite(snap.space)).toBe(true);
        expect(snap.bpm === null || Number.isFinite(snap.bpm)).toBe(true);
      }),
    );
  });

  it('reads any stored view state into well-formed rows', () => {
    const fake = new FakeShell();
    const view = new AutomationViewState(shellWriter(fake.openWindow('main')), {});
    fc.assert(
      fc.property(fc.dictionary(fc.string(), fc.anything()), fc.string(), (rows, id) => {
        view.load('x', { automation: { ...rows } });
        for (const key of [...Object.keys(rows), id]) {
          const row = view.row(key);
          expect(typeof row.open).toBe('boolean');
          expect(row.lanes.every((l) => typeof l === 'string')).toBe(true);
          expect(['read', 'off', 'write', 'touch', 'latch']).toContain(view.mode(key));
        }
      }),
    );
  });
});

describe('the fader binding', () => {
  it('writes through the recorder while capturing and commits a plain change only otherwise', async () => {
    const s = studio();
    await settle();
    const plain: number[] = [];
    const { faderBinding } = await import('./fader');
    s.recorder.setRowMode('bus:b1', 'latch');
    s.play(0, 0.5);
    let bound = faderBinding(s.recorder, s.busGain, -3, (v) => plain.push(v));
    bound.grab();
    bound.input(-9);
    bound = faderBinding(s.recorder, s.busGain, -3, (v) => plain.push(v));
    expect(bound.value).toBe(-9);
    bound.commit(-9);
    bound.release();
    expect(plain).toEqual([]);
    s.stop(0.6);
    bound = faderBinding(s.recorder, s.busGain, -3, (v) => plain.push(v));
    expect(bound.value).toBe(-3);
    bound.grab();
    bound.input(-5);
    bound.commit(-5);
    bound.release();
    expect(plain).toEqual([-5]);
  });
});

describe('a fader bound to the recorder', () => {
  // Ten reports of playing: with the fader let go its drawing stays; grabbed in latch and moved
  // between reports, it draws each new value it captures.
  it.each([
    ['let go', false, 0, -3],
    ['grabbed and moved', true, 10, -9.5],
  ])('%s while ten reports arrive', async (_, grabbed, draws, shown) => {
    const s = studio();
    await settle();
    const { AutomationFader } = await import('./fader');
    s.recorder.setRowMode('bus:b1', 'latch');
    s.play(0, 0.1);
    let renders = 0;
    const view = await render(
      createElement(Profiler, { id: 'fader', onRender: () => void renders++ }, createElement(AutomationFader, { recorder: s.recorder, target: s.busGain, label: 'Reverb gain', value: -3, min: -60, max: 6, step: 0.5, reset: 0, commit: () => {} })),
    );
    renders = 0;
    if (grabbed) await act(async () => s.recorder.grab(s.busGain));
    const before = renders;
    for (let k = 0; k < 10; k++) {
      await act(async () => {
        if (grabbed) s.recorder.move(s.busGain, -5 - k * 0.5);
        s.play(0.2 + k * 0.033, 0.2 + k * 0.033);
      });
    }
    expect(renders - before).toBe(draws);
    expect(view.container.querySelector<HTMLInputElement>('input[type=range]')!.value).toBe(String(shown));
    await view.unmount();
  });
});
