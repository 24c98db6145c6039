import { beforeEach, describe, expect, it } from 'vitest';
import { EMPTY_MIRROR } from '../mirror/mirror';
import { FakeShell } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import type { Loop, TransportSettings, TransportSnapshot } from '../transport/store';
import { transportSettings } from '../transport/testing';
import { NO_GUITAR_TRACK, SelectedLaneStore, forgetRememberedLoop, practiceSections, runPracticeAction, toggleRigBlock, type PracticeContext } from './actions';
import { shellWriter } from '../testing/writer';

const tenBars = song({ length: 160 });

function practice(fields: { loop?: Loop | null; speed?: number; playing?: boolean; space?: number } = {}) {
  let settings: TransportSettings = { ...transportSettings(), loop: fields.loop ?? null, speed: fields.speed ?? 1 };
  const position: TransportSnapshot | null = fields.playing !== undefined || fields.space !== undefined ? { ...({} as TransportSnapshot), playing: fields.playing ?? false, countingIn: false, recording: false, space: fields.space ?? 0, seconds: 0, bpm: null, cpu: 0, pass: 1, audioReadouts: [] } : null;
  const played: Array<[number, number[] | null]> = [];
  let stopped = 0;
  const ctx: PracticeContext = {
    song: tenBars,
    get settings() {
      return settings;
    },
    position,
    sections: [],
    update: (patch) => {
      settings = { ...settings, ...patch };
    },
    play: (from, tracks) => void played.push([from, tracks]),
    stop: () => void stopped++,
  };
  return { ctx, played, stopped: () => stopped, settings: () => settings };
}

beforeEach(() => forgetRememberedLoop());

describe('practice sections', () => {
  it('groups a ten-bar song without sections into four-bar groups, the last ending at the song end', () => {
    expect(practiceSections(tenBars, []).map((s) => [s.name, s.from, s.to])).toEqual([
      ['Bars 1-4', 0, 64],
      ['Bars 5-8', 64, 128],
      ['Bars 9-10', 128, 160],
    ]);
  });

  it('moves through the groups with Next section', async () => {
    const p = practice();
    await runPracticeAction('nextSection', p.ctx);
    expect(p.settings().loop).toEqual({ start: 64, end: 128 });
    await runPracticeAction('nextSection', p.ctx);
    await runPracticeAction('nextSection', p.ctx);
    expect(p.settings().loop).toEqual({ start: 128, end: 160 });
    await runPracticeAction('prevSection', p.ctx);
    expect(p.settings().loop).toEqual({ start: 64, end: 128 });
  });

  it('plays from the new section when playing', async () => {
    const p = practice({ playing: true, space: 10 });
    await runPracticeAction('nextSection', p.ctx);
    expect(p.played).toEqual([[64, null]]);
  });
});

describe('the practice actions', () => {
  it('puts the loop back as it was when loop runs twice', async () => {
    const p = practice({ loop: { start: 16, end: 48 } });
    await runPracticeAction('loop', p.ctx);
    expect(p.settings().loop).toBeNull();
    await runPracticeAction('loop', p.ctx);
    expect(p.settings().loop).toEqual({ start: 16, end: 48 });
  });

  it('loops the current section when no loop was remembered', async () => {
    const p = practice({ space: 70 });
    await runPracticeAction('loop', p.ctx);
    expect(p.settings().loop).toEqual({ start: 64, end: 128 });
  });

  it.each([
    ['speedUp', 1.97, 2],
    ['speedUp', 2, 2],
    ['speedDown', 0.27, 0.25],
    ['speedDown', 1, 0.95],
  ] as const)('%s from %s gives %s', async (action, from, to) => {
    const p = practice({ speed: from });
    await runPracticeAction(action, p.ctx);
    expect(p.settings().speed).toBe(to);
  });

  it('plays from the loop start, or stops while playing', async () => {
    const p = practice({ loop: { start: 32, end: 48 }, space: 3 });
    await runPracticeAction('playStop', p.ctx);
    expect(p.played).toEqual([[32, null]]);
    const q = practice({ playing: true, space: 5 });
    await runPracticeAction('playStop', q.ctx);
    expect(q.stopped()).toBe(1);
  });

  it('does nothing without settings', async () => {
    const p = practice();
    const ctx = { ...p.ctx, settings: null };
    await runPracticeAction('playStop', ctx);
    expect(p.played).toEqual([]);
  });
});

describe('rig blocks from a foot switch', () => {
  const arrangement = {
    audioTracks: [
      { id: 'g', name: 'Guitar', effects: [{ kind: 'util.tuner' }, { kind: 'drive.tube', bypass: false }, { kind: 'amp.amp', bypass: true }] },
    ],
  };

  it('skips the tuner when counting blocks and flips the bypass of the one chosen', async () => {
    const fake = new FakeShell();
    const sent: unknown[] = [];
    fake.command('set_audio_effect_bypass', (a) => void sent.push(a));
    const deps = { shell: shellWriter(fake.openWindow('main')), lane: null, mirror: async () => ({ ...EMPTY_MIRROR, arrangement }), refreshAndAnnounce: async () => null };
    expect(await toggleRigBlock(3, deps)).toBe('Guitar has no block 3.');
    expect(await toggleRigBlock(2, deps)).toBe('');
    expect(sent).toEqual([{ track: 'g', slot: 2, bypass: false }]);
  });

  it('needs a guitar track', async () => {
    const fake = new FakeShell();
    const deps = { shell: shellWriter(fake.openWindow('main')), lane: null, mirror: async () => ({ ...EMPTY_MIRROR, arrangement: { audioTracks: [{ id: 'v', name: 'Vocal', effects: [] }] } }), refreshAndAnnounce: async () => null };
    expect(await toggleRigBlock(1, deps)).toBe(NO_GUITAR_TRACK);
  });
});

describe('the selected lane', () => {
  it('tells of a different lane once and fires the page event for a lane', () => {
    const events = new EventTarget();
    let fired = 0;
    events.addEventListener('tunvale-lane-selected', () => fired++);
    const store = new SelectedLaneStore(events);
    let told = 0;
    store.subscribe(() => told++);
    store.set({ kind: 'audio', id: 'a' });
    store.set({ kind: 'audio', id: 'a' });
    store.set(null);
    expect([told, fired]).toEqual([2, 1]);
  });
});

describe('the practice hook', () => {
  it('runs foot-switch actions, reports rig-block sentences and clicks record for the controller', async () => {
    const { installPracticeHook } = await import('./actions');
    const fake = new FakeShell();
    const shell = fake.openWindow('main');
    const reported: string[] = [];
    const ran: string[] = [];
    const record = document.createElement('section');
    record.className = 'transport';
    const button = document.createElement('button');
    button.className = 'record';
    let clicks = 0;
    button.addEventListener('click', () => clicks++);
    record.append(button);
    document.body.append(record);
    const captured: string[] = [];
    const stop = installPracticeHook(shell, {
      capture: (e) => captured.push(e.key),
      report: (t) => reported.push(t),
      toggleBlock: async (n) => (n === 3 ? 'Guitar has no block 3.' : ''),
      practice: async (a) => void ran.push(a),
    });
    await Promise.resolve();
    fake.backEndEmit('controller-practice', { action: 'rigBlock', block: 3 });
    fake.backEndEmit('controller-practice', { action: 'rigBlock' });
    fake.backEndEmit('controller-practice', { action: 'speedUp' });
    fake.backEndEmit('controller-practice', { action: 'explode' });
    fake.backEndEmit('controller-record', null);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'L' }));
    await new Promise((r) => setTimeout(r, 0));
    expect([reported, ran, clicks, captured]).toEqual([['Guitar has no block 3.'], ['speedUp'], 1, ['L']]);
    stop();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'L' }));
    fake.backEndEmit('controller-record', null);
    await new Promise((r) => setTimeout(r, 0));
    expect([clicks, captured]).toEqual([1, ['L']]);
    record.remove();
  });
});
