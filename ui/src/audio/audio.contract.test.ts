// @vitest-environment node
// The audio preferences' and controller views' view of the replies and their requests against the
// real command bodies through tools/command-driver: the replies of `audio_status`, `audio_devices`
// and the controller map commands made into the views' shapes, and every target the views send is one the
// back end takes and gives back the same.

import { describe, expect, it } from 'vitest';
import { contractDrivers } from '../testing/driverContract';
import { audioFacts, toAudioDevices } from './audio';
import { assignableTargets, assignableTracks, FOOT_ROWS, sameTarget, toControllerMap, type Target } from './controllers';

const startDriver = contractDrivers();

describe('the audio and controller replies of the real commands', () => {
  it('reads the audio status and the device list', async (ctx) => {
    const { shell } = await startDriver(ctx, ['audio_status', 'audio_devices']);
    const reply = await shell.command('audio_status');
    // The driver the status names is one the page knows, not one it takes for the system driver.
    expect(['wasapi', 'asio', 'jack']).toContain(reply.driver);
    const facts = audioFacts(reply);
    const raw = await shell.command('audio_devices', { driver: facts.driver }).catch(() => []);
    expect(toAudioDevices(raw)).toHaveLength(raw.length);
  });

  it('binds, lists and removes every target the views offer', async (ctx) => {
    const { shell } = await startDriver(ctx, ['controller_map', 'controller_bind', 'controller_learn']);
    const empty = toControllerMap(await shell.command('controller_map'));
    expect(empty).toEqual({ port: null, bindings: [] });
    const tracks = assignableTracks({ tracks: [{ id: 'g1', name: 'Lead' }] }, { audioTracks: [{ id: 'a1', name: 'Vocal' }], midiTracks: [{ id: 'm1', name: 'Keys' }] });
    const targets: Target[] = [...assignableTargets(tracks), ...FOOT_ROWS.map((r) => r.target)];
    let map = empty;
    for (const [i, target] of targets.entries()) {
      const control = i % 2 ? { type: 'note' as const, channel: i % 16, key: i } : { type: 'cc' as const, channel: i % 16, number: i };
      map = toControllerMap(await shell.command('controller_bind', { target, control }));
    }
    // Each target kept its binding, read back as the same target.
    expect(map.bindings).toHaveLength(new Set(targets.map((t) => JSON.stringify(t))).size);
    for (const target of targets) expect(map.bindings.some((b) => sameTarget(b.target, target)), JSON.stringify(target)).toBe(true);
    // A control bound again moves to the new target.
    map = toControllerMap(await shell.command('controller_bind', { target: { type: 'loop' }, control: { type: 'cc', channel: 0, number: 0 } }));
    expect(map.bindings.filter((b) => b.control.type === 'cc' && b.control.channel === 0 && b.control.number === 0).map((b) => b.target)).toEqual([{ type: 'loop' }]);
    map = toControllerMap(await shell.command('controller_bind', { target: { type: 'loop' }, control: null }));
    expect(map.bindings.some((b) => sameTarget(b.target, { type: 'loop' }))).toBe(false);
    // Learning stops with null whether or not it ran.
    await expect(shell.command('controller_learn', { target: null })).resolves.toBeNull();
  });
});
