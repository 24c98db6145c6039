// @vitest-environment node
// The guitar set-up's steps against the real command bodies through tools/command-driver: the
// input levels, and the Guitar track it makes (found as the audio track that was not there
// before, with its input, monitoring and the Crunch rig read back, every knob with something to
// turn). The play-along chart and game need the audio engine, which the driver does not run: the
// end-to-end test covers them.

import { describe, expect, it } from 'vitest';
import { contractDrivers } from '../testing/driverContract';
import { macroValues, type ChainEffect } from '../mirror/macros';
import { meterLevels } from './FirstRunSetup';

const startDriver = contractDrivers();

describe('the guitar set-up against the real commands', () => {
  it('makes the set-up’s Guitar track with the Crunch rig and reads it back', async (ctx) => {
    const { shell } = await startDriver(ctx, ['demo_song', 'open_document', 'get_arrangement', 'add_audio_track', 'update_audio_track', 'load_chain_preset', 'input_levels']);
    // Without an audio device the levels may be refused; a reply is a list of levels within 0..1.
    const levels = await shell.command('input_levels').catch(() => []);
    expect(meterLevels(levels)).toEqual(levels);
    const opened = await shell.command('open_document', { path: await shell.command('demo_song') });
    const audioTracks = async () => (await shell.command('get_arrangement')).audioTracks ?? [];
    const before = new Set((await audioTracks()).map((t) => t.id));
    await shell.command('add_audio_track', { name: 'Guitar', linkedTrack: opened.song.tracks[0]!.id });
    const id = (await audioTracks()).map((t) => t.id).find((t) => t !== undefined && t !== '' && !before.has(t));
    expect(id).toBeDefined();
    await shell.command('update_audio_track', { id: id!, patch: { input: { device: null, channel: 1 }, monitor: 'on' } });
    await shell.command('load_chain_preset', { chain: { audioTrack: id! }, name: 'Crunch', factory: true });
    const track = (await audioTracks()).find((t) => t.id === id)!;
    expect(track.name).toBe('Guitar');
    expect(track.monitor).toBe('on');
    expect(track.input).toMatchObject({ channel: 1 });
    const effects = (track.effects ?? []) as ChainEffect[];
    expect(effects.some((e) => e.kind === 'util.tuner' && typeof e.id === 'string')).toBe(true);
    // Every knob of the set-up has something to turn in this rig.
    expect(macroValues(effects).map((m) => m.value !== null)).toEqual([true, true, true, true]);
  });
});
