import { act } from 'react';
import type { Operation } from '../document/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { inStore } from '../testing/store';
import { MemoryStorage } from '../testing/storage';
import { audioStatus } from '../testing/audioStatus';
import { EMPTY_WINDOW } from '../document/store';
import { toAudioStatus, type AudioStatus } from '../transport/store';
import type { AudioStatus as AudioStatusReply, ProjectAudioTrack } from '../generated/commands';
import { FirstRunSetup, type FirstRunSetupProps } from './FirstRunSetup';
import { bar } from '../tab/testing/songs';
import { decibels, delayText, loudest, meterPercent, setupLoop, speedUp, tunerReading, tunerText } from './firstRun';
import { dragValue, keyValue, MacroSender, RigKnobs } from './RigKnobs';
import { fakeCommand } from '../testing/fakeCommand';
import { shellWriter } from '../testing/writer';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  vi.useRealTimers();
});

const button = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
};

describe('the set-up’s arithmetic', () => {
  it.each<[number, string]>([
    [440, 'A4, 0 cents · in tune'],
    [110, 'A2, 0 cents · in tune'],
    [452, 'A4, +47 cents · sharp'],
    [436, 'A4, -16 cents · flat'],
  ])('%d Hz reads %s', (hz, text) => {
    const r = tunerReading(hz)!;
    expect(`${r.note}, ${tunerText(r)}`).toBe(text);
  });

  it.each([0, -3, Number.NaN, Number.POSITIVE_INFINITY, '440', null, undefined])('a reading of %s is no clear pitch', (v) => {
    expect(tunerReading(v)).toBeNull();
    expect(tunerText(null)).toBe('Play one string at a time');
  });

  it('meters read decibels, silence at −90', () => {
    expect(decibels(0)).toBe(-90);
    expect(meterPercent(0)).toBe(0);
    expect(meterPercent(1)).toBe(100);
    expect(meterPercent(0.1)).toBeCloseTo(66.67, 1);
    expect(loudest([0.01, 0.02])).toBeNull();
    expect(loudest([0.03, 0.5, 0.2])).toBe(1);
  });

  it('drags, keys, the loop, the speed and the delay texts', () => {
    expect(dragValue(0.5, 300, 225, false)).toBe(1);
    expect(dragValue(0.5, 300, 270, true)).toBe(0.55);
    expect(dragValue(0.2, 100, 400, false)).toBe(0);
    expect(keyValue(0.5, 'PageUp')).toBe(0.6);
    expect(keyValue(0.01, 'ArrowDown')).toBe(0);
    expect(keyValue(0.3, 'End')).toBe(1);
    expect(keyValue(0.3, 'a')).toBeNull();
    const song = { bars: [bar(0), bar(16), bar(32)], length: 48 };
    expect(setupLoop(song, [])).toEqual({ name: 'Bars 1-3', loop: { start: 0, end: 48 } });
    expect(setupLoop(song, [{ name: 'Intro', from: 16, to: 32 }])).toEqual({ name: 'Intro', loop: { start: 16, end: 32 } });
    expect(speedUp(0.75)).toBe(0.8);
    expect(speedUp(0.98)).toBe(1);
    expect(delayText(null)).toBe('The audio is still starting…');
    expect(delayText({ ms: 8, measured: true, grade: 'good' })).toBe('8 ms — feels instant');
    expect(delayText({ ms: 18, measured: false, grade: 'fair' })).toBe('18 ms — you may feel a slight delay; try "Find the best setting"');
    expect(delayText({ ms: 40, measured: false, grade: 'poor' })).toBe('40 ms — you may feel a delay; try "Find the best setting"');
  });
});

describe('the rig knobs', () => {
  it('one Gain turn sends both gains in turn; a turn meanwhile waits and only its latest value goes', async () => {
    const sent: unknown[] = [];
    const waiting: Array<() => void> = [];
    const shell = {
      command: (_c: string, args?: Record<string, unknown>) => {
        sent.push(args);
        return new Promise<unknown>((resolve) => waiting.push(() => resolve(null)));
      },
    };
    const chain = [
      { kind: 'drive.overdrive', params: { gain: 0 } },
      { kind: 'amp.amp', params: { gain: 2 } },
    ];
    const changes: unknown[] = [];
    const sender = new MacroSender(shell as never, () => 'a1', () => chain, (c) => changes.push(c));
    sender.turn('gain', 0.5);
    sender.turn('gain', 0.7);
    sender.turn('gain', 1);
    await flush();
    expect(sent).toEqual([{ track: 'a1', slot: 1, param: 'gain', value: 25 }]);
    waiting.shift()!();
    await flush();
    expect(sent[1]).toEqual({ track: 'a1', slot: 0, param: 'gain', value: 15 });
    waiting.shift()!();
    await flush();
    // The waiting turn is the latest one only.
    expect(sent.slice(2)).toEqual([{ track: 'a1', slot: 1, param: 'gain', value: 48 }]);
    waiting.shift()!();
    await flush();
    waiting.shift()!();
    await flush();
    expect(sent).toHaveLength(4);
    expect(changes).toHaveLength(2);
    expect(sender.idle).toBe(true);
  });

  it('a send failure is ignored and the next turn still goes', async () => {
    let fail = true;
    const sent: unknown[] = [];
    const shell = { command: async (_c: string, a?: unknown) => (sent.push(a), fail ? Promise.reject(new Error('gone')) : null) };
    const sender = new MacroSender(shell as never, () => 'a1', () => [{ kind: 'amp.amp', params: {} }], () => {});
    sender.turn('level', 0);
    await flush();
    fail = false;
    sender.turn('level', 1);
    await flush();
    expect(sent).toEqual([
      { track: 'a1', slot: 0, param: 'master', value: -30 },
      { track: 'a1', slot: 0, param: 'master', value: 0 },
    ]);
  });

  it('a chain with only a convolution reverb leaves Space off; the slider reads 0–10', async () => {
    const v = await render(<RigKnobs shell={shellWriter({ command: async () => null as never })} track="a1" effects={[{ kind: 'reverb.convolution', params: { mix: 0.3 } }, { kind: 'amp.amp', params: { gain: 25 } }]} onChange={() => {}} />);
    mounted.push(v);
    const sliders = [...v.container.querySelectorAll('[role="slider"]')];
    expect(sliders.map((s) => s.getAttribute('aria-label'))).toEqual(['Gain', 'Tone', 'Space', 'Level']);
    const space = sliders[2]!;
    expect(space.getAttribute('aria-disabled')).toBe('true');
    expect(space.getAttribute('aria-valuetext')).toBe('Not in this rig');
    expect(space.parentElement!.getAttribute('title')).toBe('Space: nothing in this rig to turn');
    expect(sliders[0]!.getAttribute('aria-valuenow')).toBe('5');
    expect(v.container.querySelector('[role="group"]')!.getAttribute('aria-label')).toBe('Rig knobs');
  });

  it('while the recorder writes a turned parameter, a turn goes to the lanes only; else it is sent', async () => {
    const chain = [
      { id: 'd1', kind: 'drive.overdrive', params: { gain: 0 } },
      { id: 'm1', kind: 'amp.amp', params: { gain: 2 } },
    ];
    const row = { id: 'au-1', kind: 'audio' as const, name: 'Gtr', index: -1 };
    for (const writing of [true, false]) {
      const calls: string[] = [];
      const recorder = {
        grab: (t: { lane: Record<string, unknown> }) => calls.push(`grab ${String(t.lane.effect)}`),
        move: (t: { lane: Record<string, unknown> }, v: number) => calls.push(`move ${String(t.lane.effect)} ${v}`),
        release: (t: { lane: Record<string, unknown> }) => calls.push(`release ${String(t.lane.effect)}`),
        isCapturing: () => writing,
      };
      const sent: unknown[] = [];
      const v = await render(<RigKnobs shell={shellWriter({ command: async (_c: string, a?: unknown) => (sent.push(a), null as never) })} track="au-1" effects={chain} onChange={() => {}} automation={{ row, recorder: recorder as never }} />);
      mounted.push(v);
      const gain = v.container.querySelector<HTMLElement>('[role="slider"]')!;
      await act(async () => {
        gain.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
        gain.dispatchEvent(new KeyboardEvent('keyup', { key: 'End', bubbles: true }));
      });
      await flush();
      if (writing) {
        expect(calls).toEqual(['grab m1', 'grab d1', 'move m1 48', 'move d1 30', 'release m1', 'release d1']);
        expect(sent).toEqual([]);
      } else {
        expect(calls).toEqual(['grab m1', 'grab d1', 'release m1', 'release d1']);
        expect(sent).toEqual([
          { track: 'au-1', slot: 1, param: 'gain', value: 48 },
          { track: 'au-1', slot: 0, param: 'gain', value: 30 },
        ]);
      }
    }
  });
});

function audio(fields: Partial<AudioStatusReply>): AudioStatus {
  return toAudioStatus(audioStatus({ deviceName: 'Scarlett', sampleRate: 48000, inputNames: [], ...fields }));
}

function props(fake: FakeShell, over: Partial<FirstRunSetupProps> = {}): FirstRunSetupProps {
  const w = fake.openWindow('main');
  return {
    shell: w,
    session: { command: fakeCommand(() => null) },
    store: { settled: async () => EMPTY_WINDOW, takePart: () => {}, writer: shellWriter(w) },
    song: null,
    audio: audio({ inputChannels: 2, inputNames: [] }),
    position: null,
    settings: null,
    sections: [],
    storage: new MemoryStorage(),
    refreshAudio: () => {},
    openSong: async () => true,
    update: () => {},
    play: () => {},
    stop: () => {},
    onClose: () => {},
    ...over,
  };
}

describe('the guitar set-up', () => {
  it('chooses the input that moves, until one is clicked', async () => {
    vi.useFakeTimers();
    let levels = [0, 0.2];
    const fake = new FakeShell().command('input_levels', () => levels).command('audio_devices', () => []);
    const v = await render(inStore(<FirstRunSetup {...props(fake)} />, fake.shellFor('main')));
    mounted.push(v);
    expect(button(v.container, 'Next').disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(70));
    await flush();
    expect(v.container.textContent).toContain("Your guitar is on Input 2 (it moved). Click another input if that's wrong.");
    expect(v.container.querySelector('.setup-input.moving')).not.toBeNull();
    expect(button(v.container, 'Next').disabled).toBe(false);
    const radios = v.container.querySelectorAll<HTMLInputElement>('input[type="radio"]');
    await act(async () => radios[0]!.click());
    levels = [0, 0.9];
    await act(async () => vi.advanceTimersByTime(70));
    await flush();
    expect(v.container.textContent).toContain('Your guitar is on Input 1. Click');
  });

  it('a device without inputs shows the hint and keeps Next disabled', async () => {
    const fake = new FakeShell().command('input_levels', () => []).command('audio_devices', () => []);
    const v = await render(inStore(<FirstRunSetup {...props(fake, { audio: audio({ inputChannels: 0 }) })} />, fake.shellFor('main')));
    mounted.push(v);
    expect(v.container.textContent).toContain('This device has no inputs. Choose your audio interface below.');
    expect(button(v.container, 'Next').disabled).toBe(true);
  });

  it('a device chosen is sent as the audio set-up of its driver, then the status is read again', async () => {
    const device = { name: 'Scarlett 2i2', default: false, outputChannels: 2, inputChannels: 2, sampleRates: [44100, 48000], bufferRange: null };
    const fake = new FakeShell()
      .command('input_levels', () => [])
      .command('audio_devices', () => [device])
      .command('set_audio_setup', () => audioStatus({ deviceName: 'Scarlett 2i2' }));
    let refreshed = 0;
    const v = await render(inStore(<FirstRunSetup {...props(fake, { audio: audio({ inputChannels: 2, inputNames: [], driver: 'jack', jackAvailable: true }), refreshAudio: () => void refreshed++ })} />, fake.shellFor('main')));
    mounted.push(v);
    await flush();
    const select = [...v.container.querySelectorAll<HTMLSelectElement>('.setup-device select')][1]!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Choose…', 'Scarlett 2i2 (2 in)']);
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, 'Scarlett 2i2');
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(fake.callsOf('audio_devices', 'command')[0]!.args).toEqual({ driver: 'jack' });
    expect(fake.callsOf('set_audio_setup', 'command').map((c) => c.args)).toEqual([{ setup: { driver: 'jack', device: 'Scarlett 2i2', sampleRate: null, bufferFrames: null } }]);
    expect(refreshed).toBe(1);
    expect(v.container.querySelector('[role="alert"]')).toBeNull();
  });

  it('Escape stores "skipped" and stops playback; Done stores "done"', async () => {
    const fake = new FakeShell().command('input_levels', () => []).command('audio_devices', () => []);
    const storage = new MemoryStorage();
    const closed: string[] = [];
    const stop = vi.fn();
    const v = await render(inStore(<FirstRunSetup {...props(fake, { storage, stop, position: { playing: true } as never, onClose: (r) => closed.push(r) })} />, fake.shellFor('main')));
    mounted.push(v);
    await act(async () => v.container.querySelector('section')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(storage.getItem('tunvale.firstRun')).toBe('skipped');
    expect(stop).toHaveBeenCalled();
    expect(closed).toEqual(['next']);
  });

  it('makes the armed Guitar track with the Crunch rig, linked to the first tab track', async () => {
    const fake = new FakeShell()
      .command('input_levels', () => [0, 0.5])
      .command('audio_devices', () => [])
      .command('demo_song', () => '/demo/demo.tnv')
      .command('arm_track', () => ['g1']);
    const commands: Operation[] = [];
    let tracks: ProjectAudioTrack[] = [];
    const state = () => ({ ...EMPTY_WINDOW, arrangement: { audioTracks: tracks } });
    const taken: unknown[] = [];
    const song = { title: 'Demo', path: '/demo/demo.tnv', tracks: [{ id: 't1', name: 'Lead' }], bars: [{ space: 0 }], length: 16 } as never;
    const updates: unknown[] = [];
    const played: number[] = [];
    const closed: string[] = [];
    const storage = new MemoryStorage();
    const p = props(fake, {
      song,
      storage,
      sections: [{ name: 'Intro', from: 0, to: 16 }],
      position: { playing: false, audioReadouts: [{ track: 'g1', effect: 'e1', value: 440 }] } as never,
      update: (patch) => void updates.push(patch),
      play: (from) => void played.push(from),
      onClose: (r) => closed.push(r),
      session: {
        command: fakeCommand((op) => {
          commands.push(op);
          if (op.name === 'add_audio_track') tracks = [{ id: 'g1', effects: [] }];
          if (op.name === 'load_chain_preset') tracks = [{ id: 'g1', effects: [{ id: 'e1', kind: 'util.tuner' }, { id: 'e2', kind: 'amp.amp', params: { gain: 25 } }] }];
          return null;
        }),
      },
      store: { settled: async () => state(), takePart: (part, reply) => void taken.push([part, reply]), writer: shellWriter(fake.openWindow('main')) },
    });
    const v = await render(inStore(<FirstRunSetup {...p} />, fake.shellFor('main')));
    mounted.push(v);
    const radios = v.container.querySelectorAll<HTMLInputElement>('input[type="radio"]');
    await act(async () => radios[1]!.click());
    await act(async () => button(v.container, 'Next').click());
    await act(async () => button(v.container, 'Next').click());
    await flush(60);
    expect(commands.map((c) => c.name)).toEqual(['add_audio_track', 'update_audio_track', 'load_chain_preset']);
    expect(commands[0]!.args).toEqual({ name: 'Guitar', linkedTrack: 't1' });
    expect(commands[1]!.args).toEqual({ id: 'g1', patch: { input: { device: null, channel: 1 }, monitor: 'on' } });
    expect(commands[2]!.args).toEqual({ chain: { audioTrack: 'g1' }, name: 'Crunch', factory: true });
    expect(fake.callsOf('arm_track', 'command').map((c) => c.args)).toEqual([{ id: 'g1', armed: true }]);
    // The arming reply is the store's armed tracks; nothing reads the arrangement or the project.
    expect(taken).toEqual([['armed', ['g1']]]);
    expect(fake.calls.filter((c) => ['get_arrangement', 'project_settings', 'armed_tracks'].includes(c.name))).toEqual([]);
    expect(button(v.container, 'Crunch').getAttribute('aria-pressed')).toBe('true');
    expect(v.container.querySelector('[aria-label="Rig knobs"]')).not.toBeNull();

    // The tuner reads the rig's tuner; the last step loops the first section at 75%.
    await act(async () => button(v.container, 'Next').click());
    expect(v.container.querySelector('[aria-label="Tuner"]')!.getAttribute('aria-valuetext')).toBe('A4, 0 cents');
    expect(v.container.querySelector('.setup-tuner [role="status"]')!.textContent).toBe('0 cents · in tune');
    await act(async () => button(v.container, 'Next').click());
    await flush();
    expect(updates).toEqual([{ speed: 0.75, loop: { start: 0, end: 16 }, countInBars: 1 }]);
    expect(played).toEqual([0]);
    expect(v.container.textContent).toContain('Looping Intro of Demo at 100%, after a bar of count-in.');
    await act(async () => button(v.container, 'Done').click());
    expect(storage.getItem('tunvale.firstRun')).toBe('done');
    expect(closed).toEqual(['next']);
  });
});
