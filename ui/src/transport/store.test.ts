import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gate } from '../document/testing/documents';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import type { TransportReply } from '../generated/commands';
import { audioStatus } from '../testing/audioStatus';
import { linkReply, settingsReply, transportReport } from './testing';
import { RECORDING_PLAY_REFUSAL, RECORDING_STOP_REFUSAL, TransportStore, toSettings } from './store';

let fake: FakeShell;
let reported: string[];

function makeStore(): TransportStore {
  const shell = fake.openWindow('main');
  return new TransportStore(shell, (t) => reported.push(t));
}

const commands = (name: string) => fake.callsOf(name, 'command');

beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeShell();
  reported = [];
  fake
    .command('transport_settings', (args) => settingsReply((args.settings as Partial<TransportReply>) ?? {}))
    .command('transport_play', () => null)
    .command('transport_stop', () => null)
    .command('audio_status', () => audioStatus({ ready: true, deviceName: 'Dummy', sampleRate: 48000 }))
    .command('link_status', () => linkReply());
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the transport store', () => {
  it('follows the declared transport reports, keeping in range what the declaration cannot say', async () => {
    const store = makeStore();
    const stop = store.start();
    await settle(40);
    const cases: Array<[string, unknown, (p: NonNullable<TransportStore['position']>) => unknown, unknown]> = [
      ['the position', transportReport({ playing: true, space: 12, seconds: 3.5 }), (p) => [p.playing, p.space, p.seconds], [true, 12, 3.5]],
      ['levels clamped to 0..1', transportReport({ levels: { tracks: [[1.5, -0.2]], inputs: [], master: [0.5, 2], audio: [], buses: [[0.25, 0.5]] } }), (p) => p.levels, { tracks: [[1, 0]], audio: [], inputs: [], buses: [[0.25, 0.5]], master: [0.5, 1] }],
      ['a tempo written as null (not finite) as none', { ...transportReport(), bpm: null }, (p) => p.bpm, null],
      [
        'launcher rows whole and at least 0, the pass at least 1, the progress within 0..1',
        transportReport({ session: { active: true, tracks: [{ track: 'a-1', playing: 2, queued: { row: -1, beats: 1, seconds: 0.5 }, recording: -1, progress: 1.4, offArrangement: true, recordQueued: false, pass: 0 }] } }),
        (p) => p.session,
        { active: true, tracks: [{ track: 'a-1', playing: 2, queued: null, recording: null, pass: 1, progress: 1, offArrangement: true }] },
      ],
    ];
    for (const [what, report, read, expected] of cases) {
      fake.backEndEmit('transport', report);
      await settle();
      expect(read(store.position!), what).toEqual(expected);
    }
    stop();
  });

  it('asks for the settings with an empty change at start and reads the reply', async () => {
    const store = makeStore();
    const stop = store.start();
    await settle(40);
    expect(commands('transport_settings')[0]!.args).toEqual({ settings: {} });
    expect(store.settings?.speed).toBe(1);
    expect(store.audio?.deviceName).toBe('Dummy');
    stop();
  });

  it('sends a play only once the speed change before it has been applied', async () => {
    const store = makeStore();
    const held = gate<void>();
    fake.command('transport_settings', async (args) => {
      await held.promise;
      return settingsReply({ speed: (args.settings as { speed?: number }).speed ?? 1 });
    });
    void store.update({ speed: 0.5 });
    const playing = store.play(0);
    await settle(40);
    expect(commands('transport_play')).toHaveLength(0);
    held.resolve();
    await playing;
    await settle();
    expect(store.settings?.speed).toBe(0.5);
    expect(commands('transport_play')).toHaveLength(1);
  });

  it('sends only the newest of two quick plays', async () => {
    const store = makeStore();
    const held = gate<void>();
    fake.command('transport_settings', async () => {
      await held.promise;
      return settingsReply();
    });
    void store.update({ metronome: true });
    const first = store.play(0);
    const second = store.play(32, [1]);
    held.resolve();
    await Promise.all([first, second]);
    expect(commands('transport_play').map((c) => c.args)).toEqual([{ fromSpace: 32, tracks: [1] }]);
  });

  it('refuses to stop or play while recording, sending nothing', async () => {
    const store = makeStore();
    store.take(transportReport({ playing: true, recording: true, space: 3 }));
    await store.stop();
    await store.play(0);
    expect(commands('transport_stop')).toHaveLength(0);
    expect(commands('transport_play')).toHaveLength(0);
    expect(reported).toEqual([RECORDING_STOP_REFUSAL, RECORDING_PLAY_REFUSAL]);
  });

  it('keeps later changes going after a refused one and reports the refusal', async () => {
    const store = makeStore();
    let calls = 0;
    fake.command('transport_settings', (args) => {
      calls++;
      if (calls === 1) throw new Refusal('Speed must be between 25% and 200%.');
      return settingsReply({ speed: (args.settings as { speed: number }).speed });
    });
    void store.update({ speed: 9 });
    await store.update({ speed: 0.75 });
    expect(reported).toEqual(['Speed must be between 25% and 200%.']);
    expect(store.settings?.speed).toBe(0.75);
  });

  it('polls the audio status every two seconds, skipping while one is in flight', async () => {
    const store = makeStore();
    const held = gate<void>();
    let asked = 0;
    fake.command('audio_status', async () => {
      asked++;
      if (asked === 2) await held.promise;
      return audioStatus({ ready: asked > 1 });
    });
    const stop = store.start();
    await settle(40);
    expect(asked).toBe(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(asked).toBe(2);
    await vi.advanceTimersByTimeAsync(2000);
    fake.backEndEmit('audio-status', null);
    await settle(40);
    expect(asked).toBe(2);
    held.resolve();
    await settle(40);
    expect(store.audio?.ready).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(asked).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(asked).toBe(3);
  });

  it('drops an audio reply that a newer refresh overtook', async () => {
    const store = makeStore();
    const held = gate<void>();
    let asked = 0;
    fake.command('audio_status', async () => {
      asked++;
      if (asked === 1) {
        await held.promise;
        return audioStatus({ ready: false, deviceName: 'old' });
      }
      return audioStatus({ ready: true, deviceName: 'new' });
    });
    const first = store.refreshAudio();
    await store.refreshAudio();
    held.resolve();
    await first;
    expect(store.audio?.deviceName).toBe('new');
  });

  it('tells a missing audio command once, not at every poll', async () => {
    fake.command('audio_status', () => {
      throw new Refusal('Command audio_status not found');
    });
    const store = makeStore();
    const stop = store.start();
    await vi.advanceTimersByTimeAsync(6500);
    expect(reported.filter((r) => r.includes('audio_status'))).toEqual(['Command audio_status not found']);
    stop();
  });

  it('polls Link every second while it is on and stops after a failure', async () => {
    let asked = 0;
    fake.command('link_status', () => {
      asked++;
      if (asked === 3) throw new Refusal('Link is not available.');
      return linkReply({ enabled: true, peers: 2, tempo: 128 });
    });
    const store = makeStore();
    const stop = store.start();
    await settle(40);
    expect(store.link.status?.peers).toBe(2);
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.link.error).toBe('Link is not available.');
    expect(store.link.status?.peers).toBe(2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(asked).toBe(3);
    stop();
  });

  it('waits for Link from a play until playback really starts', async () => {
    fake.command('link_status', () => linkReply({ enabled: true }));
    const store = makeStore();
    await store.link.refresh();
    await store.play(0);
    expect(store.waitingForLink).toBe(true);
    store.take(transportReport({ playing: true, space: 1 }));
    expect(store.waitingForLink).toBe(false);
  });

  it('re-renders position followers on snapshots and state followers only on changes of state', () => {
    const store = makeStore();
    const seen = { position: 0, state: 0 };
    store.subscribe('position', () => seen.position++);
    store.subscribe('state', () => seen.state++);
    store.take(transportReport({ playing: true, space: 1 }));
    store.take(transportReport({ playing: true, space: 2 }));
    store.take(transportReport({ playing: true, space: 3 }));
    expect(seen).toEqual({ position: 3, state: 1 });
  });

  it('tells of the settings a reply brought, but not of adopted ones', async () => {
    const store = makeStore();
    const told: unknown[] = [];
    store.onSettings = (s) => told.push(s.speed);
    await store.update({ speed: 0.5 });
    store.adopt(settingsReply({ speed: 0.75 }));
    expect(told).toEqual([0.5]);
    expect(store.settings?.speed).toBe(0.75);
  });

  it('adopts only a whole settings reply from another window, and holds no loop that ends before it starts', async () => {
    const store = makeStore();
    await store.update({ speed: 0.5 });
    for (const message of ['no', null, { speed: 0.75 }, { ...settingsReply(), speed: '0.75' }]) {
      store.adopt(message);
      expect(store.settings?.speed).toBe(0.5);
    }
    store.adopt(settingsReply({ speed: 0.75, loop: { start: 4, end: 2 } }));
    expect(store.settings).toMatchObject({ speed: 0.75, loop: null });
    expect(toSettings(settingsReply({ loop: { start: 4, end: 2 } })).loop).toBeNull();
    expect(toSettings(settingsReply({ loop: { start: 2, end: 4 } })).loop).toEqual({ start: 2, end: 4 });
  });
});
