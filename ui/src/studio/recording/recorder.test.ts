import { describe, expect, it } from 'vitest';
import type { Song } from '../../document/types';
import type { Args } from '../../generated/commands';
import { EMPTY_MIRROR, type MirrorState } from '../../mirror/mirror';
import { FakeShell } from '../../shell/testing/fakeShell';
import { song } from '../../tab/testing/songs';
import { TransportStore } from '../../transport/store';
import { settingsReply, transportReport } from '../../transport/testing';
import { decodeReply } from '../../wire/bridge';
import { REFUSALS } from '../runner';
import { Recorder } from './recorder';

describe('recording', () => {
  function recorder(s: Song, mirror: Partial<MirrorState>, countIn = 0, punch = false) {
    const fake = new FakeShell();
    fake.command('transport_stop', () => null);
    const shell = fake.openWindow('main');
    const transport = new TransportStore(shell, () => {});
    const statuses: string[] = [];
    fake.command('transport_settings', (a) => settingsReply({ countInBars: countIn, ...(a.settings as object) }));
    fake.command('record_start', () => null).command('record_stop', () => ({ takes: 2, latencyMeasured: false, dropouts: 3 }));
    const rec = new Recorder({
      shell,
      song: () => s,
      cursor: () => ({ track: 0, s: 4, g: 0 }),
      busy: () => false,
      audioReady: () => true,
      transport,
      readMirror: async () => ({ ...EMPTY_MIRROR, ...mirror }),
      // As the document client runs them: the arguments typed, the reply read as it came.
      command: (name, ...args) => shell.commandReading(name, (args[0] ?? {}) as Args[typeof name], decodeReply),
      punch: () => punch,
      overdub: () => true,
      quantise: () => 0,
      setStatus: (t) => statuses.push(t),
    });
    return { rec, statuses, fake, transport };
  }

  it('punches in and out at the loop, in seconds through the play order', async () => {
    const s = song({ tempo: 120, length: 48, bars: [0, { space: 16, closeRepeat: 1 }, 32, 48] });
    const { rec, fake, transport } = recorder(s, { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1'] }, 2, true);
    await transport.update({ loop: { start: 16, end: 32 } });
    await rec.press();
    // Bar 1 plays twice (4 s) before bar 2; bar 2 lasts 2 s.
    expect(fake.callsOf('record_start', 'command')[0]!.args).toEqual({ fromSpace: 4, punch: [4, 6] });
  });

  it('shows the nothing-armed sentence', async () => {
    const { rec, statuses, fake } = recorder(song(), {});
    await rec.press();
    expect(statuses).toEqual([REFUSALS.nothingArmed]);
    expect(fake.callsOf('record_start', 'command')).toHaveLength(0);
  });

  it('records with a one-bar count-in when count-in is off and puts it back afterwards', async () => {
    const { rec, statuses, fake, transport } = recorder(song(), { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1', 'gone'] });
    await transport.update({});
    await rec.press();
    expect(fake.callsOf('transport_settings', 'command').map((c) => c.args)).toContainEqual({ settings: { countInBars: 1 } });
    expect(fake.callsOf('record_start', 'command')[0]!.args).toEqual({ fromSpace: 4, punch: null });
    expect(statuses.at(-1)).toBe('Count-in, then recording 1 armed track. Press Record again to stop and keep the take.');
    transport.take(transportReport({ playing: true, recording: true }));
    await rec.press();
    expect(statuses.at(-1)).toBe('2 takes recorded (latency not measured: use Detect latency in audio settings), 3 input dropouts.');
    expect(fake.callsOf('transport_settings', 'command').at(-1)!.args).toEqual({ settings: { countInBars: 0 } });
  });

  it('the line telling a take is under way goes when the take ends in the recording strip, and a take\'s result stays', async () => {
    const { rec, statuses, transport } = recorder(song(), { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1'] });
    await transport.update({});
    await rec.press();
    expect(statuses.at(-1)).toBe('Count-in, then recording 1 armed track. Press Record again to stop and keep the take.');
    transport.take(transportReport({ playing: true, recording: true }));
    rec.followSnapshot(true);
    expect(statuses.at(-1)).toMatch(/^Count-in, then recording/);
    // "Stop and keep take" in the strip: the snapshot stops recording without a press here.
    transport.take(transportReport({ playing: false, recording: false }));
    rec.followSnapshot(false);
    expect(statuses.at(-1)).toBe('');
    // A take stopped with Record keeps its result after the recording's end is reported.
    await rec.press();
    transport.take(transportReport({ playing: true, recording: true }));
    rec.followSnapshot(true);
    await rec.press();
    transport.take(transportReport({ playing: false, recording: false }));
    rec.followSnapshot(false);
    expect(statuses.at(-1)).toBe('2 takes recorded (latency not measured: use Detect latency in audio settings), 3 input dropouts.');
  });

  it('keeps a take that could not be written in full with the back end\'s warning', async () => {
    const { rec, statuses, fake, transport } = recorder(song(), { arrangement: { audioTracks: [{ id: 'a1' }] }, armed: ['a1'] });
    const warning = 'Recording to disk failed (disk full?): No space left on device';
    fake.command('record_stop', () => ({ takes: 1, latencyMeasured: true, dropouts: 0, warning }));
    await transport.update({});
    await rec.press();
    transport.take(transportReport({ playing: true, recording: true }));
    await rec.press();
    expect(statuses.at(-1)).toBe(`1 take recorded. ${warning}`);
  });
});
