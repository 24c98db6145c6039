import { act, Profiler } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { KeyStore } from '../keys/store';
import { DEFAULT_LAYOUT } from '../settings/layout';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { toAudioStatus, TransportStore } from '../transport/store';
import { audioStatusText, audioStatusTitle, ControlBar, ITEM_PRIORITIES, type ControlBarProps } from './ControlBar';
import { describeElement } from './InfoView';
import { settingsReply, transportReport } from '../transport/testing';
import { audioStatus } from '../testing/audioStatus';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});

describe('the audio status', () => {
  const ready = toAudioStatus(audioStatus({ ready: true, deviceName: 'Dummy', sampleRate: 44100, soundfont: 'FluidR3_GM' }));
  it.each([
    [toAudioStatus(audioStatus({ ready: true, reconnecting: true })), null, false, 'Reconnecting audio…'],
    [toAudioStatus(audioStatus({ ready: true, error: 'Device lost' })), null, false, 'Audio warning'],
    [toAudioStatus(audioStatus({ ready: false })), null, false, 'Starting audio…'],
    [null, null, false, 'Starting audio…'],
    [ready, { playing: false, countingIn: false, pass: 1 }, true, 'Waiting for Link bar'],
    [ready, { playing: true, countingIn: true, pass: 1 }, false, 'Counting in'],
    [ready, { playing: true, countingIn: false, pass: 3 }, false, 'Pass 3'],
    [ready, { playing: true, countingIn: false, pass: 1 }, false, ''],
  ])('%# reads %s', (audio, position, waiting, text) => expect(audioStatusText(audio, position, waiting)).toBe(text));

  it('joins the text, the device with its rate and the SoundFont in the tooltip', () => {
    expect(audioStatusTitle(ready, '')).toBe('Audio ready · Dummy · 44.1 kHz · FluidR3_GM');
    expect(audioStatusTitle(null, 'Starting audio…')).toBe('Starting audio… · Opening audio device');
  });
});

describe('the control bar', () => {
  it('gives its items their priorities', () => {
    expect(Object.entries(ITEM_PRIORITIES).sort((a, b) => a[1] - b[1]).map(([id]) => id)).toEqual([
      'cpu', 'link', 'tap', 'quantise', 'punch', 'autoArm', 'overdub', 'barLength', 'trainer', 'key', 'loopFields', 'launchQuantise', 'latency', 'follow', 'click', 'practiceLoop',
    ]);
  });

  it('shows the tempo, bar length and position and re-renders the position with each snapshot', async () => {
    const fake = new FakeShell();
    fake.command('transport_settings', () => settingsReply({ speed: 0.5 }));
    const transport = new TransportStore(fake.openWindow('main'), () => {});
    await transport.update({});
    const s = song({ tempo: 100, length: 64 });
    const props: ControlBarProps = {
      role: 'main', song: s, cursorPosition: 20, cursorTrack: 0, layout: { ...DEFAULT_LAYOUT }, browserShown: false, poppedOut: false, busy: false, transport,
      sections: [], lesson: null, follow: true, overdub: true, autoArm: true, punch: false, quantise: 0, keys: new KeyStore(new MemoryStorage()),
      run: () => {}, record: () => {}, toggleFollow: () => {}, toggleOverdub: () => {}, toggleAutoArm: () => {}, togglePunch: () => {}, setQuantise: () => {}, setView: () => {}, report: () => {},
    };
    const view = await render(<ControlBar {...props} />);
    mounted.push(view);
    const $ = (q: string) => view.container.querySelector<HTMLElement>(q)!;
    expect($('.tempo').textContent).toBe('50 BPM');
    expect($('.tempo').title).toBe('Playback tempo: written 100 BPM × 50% speed');
    expect($('.position').textContent).toBe('BAR 002 BEAT 2 00:03.000');
    await act(async () => {
      transport.take(transportReport({ playing: true, space: 40, seconds: 12.5 }));
      await settle();
    });
    expect($('.position').textContent).toBe('BAR 003 BEAT 3 00:12.500');
    expect($('.transport .play').className).toBe('play active');
  });
});

describe('the control bar\'s read-outs', () => {
  // Ten reports after a first one; each case gives what moves in them, and how many times the
  // bar is drawn again for them (its read-outs draw again only when what they show changes).
  it.each([
    { name: 'stopped, nothing moving', report: () => ({ playing: false, space: 20, seconds: 0, cpu: 0.1 }), draws: 0 },
    { name: 'stopped, the load moving within a percent', report: (k: number) => ({ playing: false, space: 20, seconds: 0, cpu: 0.1 + k * 0.0004 }), draws: 0 },
    { name: 'stopped, the load moving by percents', report: (k: number) => ({ playing: false, space: 20, seconds: 0, cpu: 0.1 + (k + 1) * 0.02 }), draws: 10 },
    { name: 'playing, the playhead standing (counting in)', report: () => ({ playing: true, countingIn: true, space: 0, seconds: 0, cpu: 0.1 }), draws: 0 },
    { name: 'playing, the playhead moving', report: (k: number) => ({ playing: true, space: 40 + k, seconds: 12.5 + k * 0.125, cpu: 0.1 }), draws: 10 },
    { name: 'playing, the reported tempo moving', report: (k: number) => ({ playing: true, space: 40, seconds: 12.5, bpm: 100 + k + 1, cpu: 0.1 }), draws: 10 },
  ])('are drawn again only for what they show: $name', async (c) => {
    const fake = new FakeShell();
    fake.command('transport_settings', () => settingsReply({ speed: 1 }));
    fake.command('audio_status', () => audioStatus({ ready: true, deviceName: 'Dummy', sampleRate: 48000 }));
    const transport = new TransportStore(fake.openWindow('main'), () => {});
    await transport.update({});
    await transport.refreshAudio();
    const s = song({ tempo: 100, length: 64 });
    const props: ControlBarProps = {
      role: 'main', song: s, cursorPosition: 20, cursorTrack: 0, layout: { ...DEFAULT_LAYOUT }, browserShown: false, poppedOut: false, busy: false, transport,
      sections: [], lesson: null, follow: true, overdub: true, autoArm: true, punch: false, quantise: 0, keys: new KeyStore(new MemoryStorage()),
      run: () => {}, record: () => {}, toggleFollow: () => {}, toggleOverdub: () => {}, toggleAutoArm: () => {}, togglePunch: () => {}, setQuantise: () => {}, setView: () => {}, report: () => {},
    };
    let draws = 0;
    const view = await render(
      <Profiler id="bar" onRender={() => void draws++}>
        <ControlBar {...props} />
      </Profiler>,
    );
    mounted.push(view);
    const report = (k: number) => act(async () => void transport.take(transportReport(c.report(k))));
    await report(-1);
    const shown = () => [view.container.querySelector('.tempo')!.textContent, view.container.querySelector('.position')!.textContent, view.container.querySelector('.cpu-value')!.textContent];
    const first = shown();
    draws = 0;
    for (let k = 0; k < 10; k++) await report(k);
    expect(draws).toBe(c.draws);
    // What the read-outs show is the last report's.
    if (c.draws === 0) expect(shown()).toEqual(first);
    else expect(shown()).not.toEqual(first);
  });

  it('shows the load as it is reported and the tempo and position of the last report', async () => {
    const fake = new FakeShell();
    fake.command('transport_settings', () => settingsReply({ speed: 1 }));
    fake.command('audio_status', () => audioStatus({ ready: true, deviceName: 'Dummy', sampleRate: 48000 }));
    const transport = new TransportStore(fake.openWindow('main'), () => {});
    await transport.update({});
    await transport.refreshAudio();
    const props: ControlBarProps = {
      role: 'main', song: song({ tempo: 100, length: 64 }), cursorPosition: 20, cursorTrack: 0, layout: { ...DEFAULT_LAYOUT }, browserShown: false, poppedOut: false, busy: false, transport,
      sections: [], lesson: null, follow: true, overdub: true, autoArm: true, punch: false, quantise: 0, keys: new KeyStore(new MemoryStorage()),
      run: () => {}, record: () => {}, toggleFollow: () => {}, toggleOverdub: () => {}, toggleAutoArm: () => {}, togglePunch: () => {}, setQuantise: () => {}, setView: () => {}, report: () => {},
    };
    const view = await render(<ControlBar {...props} />);
    mounted.push(view);
    const $ = (q: string) => view.container.querySelector<HTMLElement>(q)!;
    for (const r of [{ cpu: 0.29, playing: true, space: 40, seconds: 12.5, bpm: 90, text: ['29%', '90 BPM', 'BAR 003 BEAT 3 00:12.500'] }, { cpu: 0.914, playing: false, space: 0, seconds: 0, bpm: 120, text: ['91%', '100 BPM', 'BAR 002 BEAT 2 00:03.000'] }]) {
      await act(async () => void transport.take(transportReport(r)));
      expect([$('.cpu-value').textContent, $('.tempo').textContent, $('.position').textContent]).toEqual(r.text);
    }
    expect($('.cpu-meter').className).toBe('cpu-meter busy high');
  });
});

describe('the view group', () => {
  async function bar(patch: Partial<ControlBarProps>): Promise<{ view: Rendered; views: string[] }> {
    const fake = new FakeShell();
    const transport = new TransportStore(fake.openWindow('main'), () => {});
    const views: string[] = [];
    const props: ControlBarProps = {
      role: 'main', song: song({}), cursorPosition: 0, cursorTrack: 0, layout: { ...DEFAULT_LAYOUT }, browserShown: false, poppedOut: false, busy: false, transport,
      sections: [], lesson: null, follow: true, overdub: true, autoArm: true, punch: false, quantise: 0, keys: new KeyStore(new MemoryStorage()),
      run: () => {}, record: () => {}, toggleFollow: () => {}, toggleOverdub: () => {}, toggleAutoArm: () => {}, togglePunch: () => {}, setQuantise: () => {}, report: () => {},
      setView: (v) => views.push(v),
      launchQuantise: <select className="launch-quantise-choice" aria-label="Launch quantise" />,
      ...patch,
    };
    const view = await render(<ControlBar {...props} />);
    mounted.push(view);
    return { view, views };
  }
  const session = { ...DEFAULT_LAYOUT, view: 'session' as const };

  it.each([
    ['the Session in the main window', { layout: session }, true],
    ['the Session in the score window', { layout: session, role: 'arrangement' as const }, true],
    ['the Arrangement', {}, false],
    ['the Session without a song', { layout: session, song: null }, false],
    ['the Session popped out of the main window', { layout: session, poppedOut: true }, false],
  ])('offers launch quantise in %s: %s', async (_where, patch, shown) => {
    const { view } = await bar(patch);
    expect(view.container.querySelector('.launch-quantise-choice') !== null).toBe(shown);
  });

  it('puts launch quantise before the view switch, which is labelled "Studio view"', async () => {
    const { view } = await bar({ layout: session });
    const group = view.container.querySelector('.bar-view')!;
    const order = Array.from(group.querySelectorAll('.bar-label, .launch-quantise-choice, [role="group"], [aria-label="Pop out"]')).map((el) => el.getAttribute('aria-label') ?? el.textContent);
    expect(order).toEqual(['View', 'Launch quantise', 'Studio view', 'Pop out']);
    expect(Array.from(group.querySelectorAll('[aria-label="Studio view"] > button')).map((b) => [b.textContent, b.getAttribute('data-view-drop')])).toEqual([
      ['ArrangementArrange', 'arrangement'],
      ['Session', 'session'],
    ]);
    // Its two words (the narrow window's and the wide one's) are one name, for the Info view too.
    expect(Array.from(group.querySelectorAll('[aria-label="Studio view"] > button')).map((b) => describeElement(b)?.heading)).toEqual(['Arrangement', 'Session']);
  });

  it.each([
    ['a Session slot over "Arrangement" in the Session', session, 'text/tunvale-slot', ['arrangement']],
    ['a Session slot over "Arrangement" already in the Arrangement', DEFAULT_LAYOUT, 'text/tunvale-slot', []],
    ['a sound from the browser over "Arrangement"', session, 'text/tunvale-sound', []],
  ])('dragging %s switches the view as the tooltip says', async (_what, layout, type, switched) => {
    const { view, views } = await bar({ layout: { ...layout } });
    const button = view.container.querySelector<HTMLElement>('[data-view-drop="arrangement"]')!;
    expect(button.title).toContain('Drag a Session clip here, then onto its track.');
    await act(async () => {
      for (const name of ['dragenter', 'dragover']) {
        const e = new Event(name, { bubbles: true, cancelable: true });
        Object.defineProperty(e, 'dataTransfer', { value: { types: [type], dropEffect: 'none' } });
        button.dispatchEvent(e);
      }
    });
    expect(views).toEqual(switched);
  });
});
