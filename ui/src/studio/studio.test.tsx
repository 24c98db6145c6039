import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeyStore } from '../keys/store';
import { commandById } from '../keys/table';
import { playOrder } from '../mirror/songTime';
import { headerGeometry } from '../tab/geometry';
import { RecordingContext, TEST_PALETTE } from '../tab/testing/recordingContext';
import { bar, fret, song } from '../tab/testing/songs';
import { el, render } from '../testing/render';
import { Rerender } from '../testing/rerender';
import { Overview, type OverviewProps } from './Overview';
import { MemoryStorage } from '../testing/storage';
import { HELP } from './help';
import { describeElement, INFO_IDLE, InfoView } from './InfoView';
import { AUDIO_CLIP_COLOUR, barsWithNotes, drawOverview, grabOffset, MIDI_CLIP_COLOUR, overviewBox, overviewScale, shownSong, visibleSpaces } from './overview';
import { barTimes, rulerMarks } from './timeRuler';

afterEach(() => {
  document.body.replaceChildren();
});

const keys = new KeyStore(new MemoryStorage());

describe('the help table', () => {
  it('holds the 75 entries with their titles', () => {
    expect(Object.entries(HELP).map(([id, [title]]) => `${id}=${title}`)).toEqual(
      [
        'customisePanel=Customise', 'customiseHandle=Move a panel', 'mixerWindowHead=Mixer window', 'tempo=Tempo', 'tap=Tap tempo', 'signature=Bar length',
        'metronome=Metronome', 'countIn=Count-in', 'stepEntry=MIDI step entry', 'presets=Presets', 'chainPresets=Chain presets', 'instrumentInput=Input from',
        'trackDevices=Devices', 'hearInput=Hear input', 'inputMeters=Inputs', 'addTrack=+ Track', 'grid=Grid', 'takeLanes=Take lanes', 'rigView=Rig',
        'rigCount=Pedals', 'devicesMode=Rig or Chain', 'tabClipEditor=Tab editor', 'audioClipEditor=Audio clip', 'sessionView=Session',
        'launchQuantise=Launch quantise', 'slotClip=Slot clip', 'quantise=Record quantise', 'speed=Practice speed', 'speedTrainer=Speed trainer',
        'follow=Follow', 'songKey=Key', 'returnToStart=Return to start', 'play=Play', 'stop=Stop', 'record=Record', 'overdub=MIDI overdub',
        'automationArm=Automation arm', 'punch=Punch in and out', 'loop=Loop', 'position=Song position', 'loopFields=Loop start and length',
        'latency=Latency', 'barMore=More controls', 'cpu=Audio engine load', 'viewSwitch=Main view', 'audioStatus=Audio', 'link=Link',
        'browserToggle=Browser', 'browserSearch=Search', 'browserCategory=Browser categories', 'browserItem=Browser item', 'browserPreview=Preview',
        'overview=Overview', 'ruler=Beat ruler', 'timeRuler=Time ruler', 'sectionRig=Section rig', 'sections=Sections', 'tabLane=Tab track',
        'audioLane=Audio track', 'midiLane=MIDI track', 'busLane=Group and return tracks', 'masterLane=Master', 'laneFold=Fold', 'laneResize=Lane height',
        'headerMute=Mute and solo', 'headerArm=Arm', 'headerAutomation=Automation', 'headerIO=In and Out', 'headerSends=Sends', 'headerMixer=Mixer',
        'headerAdd=Add a device', 'laneMove=Move the track', 'detailTabs=Detail view', 'clipView=Clip view', 'tabEditorMax=Tab editor',
      ],
    );
  });

  it.each([
    ['tempo', "The playback tempo: the song's written tempo times the practice speed. With Link on it follows the Link session."],
    ['play', "Plays every track from the cursor ({play.all}). {play.track} plays the cursor's track alone; {play.stop} stops."],
    ['latency', 'How long your guitar takes to reach your ears through Tunvale: green under 12 ms feels instant, amber 12-25 ms, red over 25 ms. ~ means estimated (not measured yet). Click for audio setup and Find the best setting.'],
    ['timeRuler', 'Minutes and seconds at each bar, counting repeats and tempo changes. Click to put the cursor there.'],
    ['overview', 'The whole song in miniature. The box is what the arrangement shows: drag it, or click anywhere to go there.'],
  ])('%s reads as written', (id, text) => {
    expect(HELP[id]![1]).toBe(text);
  });

  it('the other texts are one or two sentences and name only commands that exist', () => {
    const quoted = new Set(['tempo', 'play', 'latency', 'timeRuler', 'overview']);
    const problems: string[] = [];
    for (const [id, [, text]] of Object.entries(HELP)) {
      for (const m of text.matchAll(/\{([a-z]+\.[A-Za-z0-9]+)\}/g)) if (!commandById(m[1]!)) problems.push(`${id} names ${m[1]}`);
      if (quoted.has(id)) continue;
      const sentences = text.split(/(?<=[.!?])\s+(?=[A-Z~])/).length;
      if (!/[.!?]$/.test(text) || sentences > 2) problems.push(`${id}: ${sentences} sentences`);
    }
    expect(problems).toEqual([]);
  });
});

describe('describing an element', () => {
  it.each<[string, () => Element, unknown]>([
    [
      'a tooltip inside an element with data-help wins over the table',
      () => el('div', { 'data-help': 'tempo' }, el('button', { title: ' Set the tempo ', 'aria-label': 'Tempo field' }, 'x')).firstElementChild!,
      { heading: 'Tempo field', text: 'Set the tempo' },
    ],
    ['a help id gives its table entry with the keys filled in', () => el('div', { 'data-help': 'stop' }, el('span', {}, 'x')).firstElementChild!, { heading: 'Stop', text: "Stops playback (F8)." }],
    ['a tooltip on the help element itself gives the table entry', () => el('div', { 'data-help': 'loop', title: 'Loop it' }), { heading: 'Loop', text: expect.stringContaining('Plays the loop over and over') }],
    ['an unknown help id with a tooltip gives the tooltip', () => el('div', { 'data-help': 'nothing', title: 'Own words' }), { heading: '', text: 'Own words' }],
    ['an unknown help id without one says nothing', () => el('div', { 'data-help': 'constructor' }), null],
    ['a tooltip with no help around it', () => el('p', {}, el('a', { title: 'Opens the file' }, 'Open song')).firstElementChild!, { heading: 'Open song', text: 'Opens the file' }],
    ['the heading is left out when the tooltip starts with the text', () => el('button', { title: 'Save the song now' }, 'Save'), { heading: '', text: 'Save the song now' }],
    ['the heading is at most 40 characters of the text', () => el('button', { title: 'Tip' }, '  A very long label that goes on and on and on  '), { heading: 'A very long label that goes on and on an', text: 'Tip' }],
    ['the element under the pointer lends its label', () => el('div', { title: 'Tip' }, el('i', { 'aria-label': 'Icon' })).firstElementChild!, { heading: 'Icon', text: 'Tip' }],
    ['a tooltip outside the help element does not count', () => el('div', { title: 'Outer' }, el('div', { 'data-help': 'grid' })).firstElementChild!, { heading: 'Grid', text: expect.any(String) }],
    ['nothing at all', () => el('div', {}, el('span')).firstElementChild!, null],
  ])('%s', (_name, make, expected) => {
    const target = make();
    document.body.append(target.parentElement ?? target);
    expect(describeElement(target, keys)).toEqual(expected);
  });

  it('shows what is under the pointer and follows the focus, with an idle line otherwise', async () => {
    const view = await render(<InfoView keys={keys} />);
    const info = view.container.querySelector('.info-view')!;
    expect([info.textContent, info.className, info.getAttribute('role'), info.getAttribute('aria-label')]).toEqual([INFO_IDLE, 'info-view info-idle', 'note', 'Info view']);
    const help = el('button', { 'data-help': 'timeRuler' }, 'x');
    document.body.append(help);
    await act(async () => help.dispatchEvent(new Event('pointerover', { bubbles: true })));
    expect(info.querySelector('strong')!.textContent).toBe('Time ruler');
    expect(info.textContent).toContain('Minutes and seconds at each bar');
    const field = el('input', { title: 'Bars to add' });
    document.body.append(field);
    await act(async () => field.dispatchEvent(new FocusEvent('focusin', { bubbles: true })));
    expect(info.textContent).toBe('Bars to add');
    await act(async () => document.body.dispatchEvent(new Event('pointerover', { bubbles: true })));
    expect(info.textContent).toBe(INFO_IDLE);
    await view.unmount();
  });
});

describe('the overview strip', () => {
  const g = headerGeometry(1196, 'left');

  it.each([
    ['a song of one bar spans its length', song({ length: 12, bars: [0, 12] }), 12],
    ['an empty song still has a scale of 1', song({ length: 0, bars: [0], tracks: [{ spaces: 0 }] }), 1],
  ])('%s', (_name, s, k) => {
    expect(overviewScale(s, g)).toEqual({ k, x0: 196, n: 1000 });
  });

  it('places the box over the range the editor shows, at least 6 px wide', () => {
    const scale = overviewScale(song({ length: 1000 }), g);
    expect(visibleSpaces(scale, 26 * 100 + 14, 26 * 50, 1)).toEqual([100, 150]);
    expect(visibleSpaces(scale, 0, 26 * 5000, 1)).toEqual([0, 1000]);
    expect(overviewBox(scale, 100, 150)).toEqual({ left: 296, width: 50 });
    expect(overviewBox(scale, 100, 101)).toEqual({ left: 296, width: 6 });
  });

  it.each([
    ['inside the box keeps the grab point', 120, 100, 150, 20],
    ['outside centres the box on the press', 400, 100, 150, 25],
  ])('a press %s', (_name, p, from, to, offset) => {
    expect(grabOffset(p, from, to)).toBe(offset);
  });

  it('marks the bars with fretted notes, clips through the play order, the loop and the playhead', () => {
    const s = song({
      length: 64,
      tempo: 120,
      bars: [0, { space: 16, closeRepeat: 1 }, 32, 48, 64],
      tracks: [{ id: 't1', spaces: 64, notes: [fret(3, 0, 5), fret(40, 1, 2), { s: 50, g: 0, t: 'x' }] }],
    });
    const arrangement = {
      audioTracks: [{ id: 'a-1', clips: [{ start: 1, length: 2 }] }],
      midiTracks: [{ id: 'm-1', clips: [{ start: 48, length: 8 }] }],
    };
    const ctx = new RecordingContext();
    drawOverview(ctx as unknown as CanvasRenderingContext2D, {
      song: s,
      arrangement,
      order: playOrder(s),
      sections: [{ from: 0, to: 16, colour: '#123' }],
      loop: { start: 16, end: 32 },
      playhead: 8,
      geometry: headerGeometry(196 + 640, 'left'),
      width: 836,
      dpr: 2,
      palette: TEST_PALETTE,
    });
    const fills = ctx.of('fillRect').map((c) => [c.fillStyle, c.globalAlpha, ...c.args]);
    const h = 5;
    expect(fills).toEqual([
      ['panel', 1, 0, 0, 836, 30],
      ['#123', 0.85, 196, 0, 159, 4],
      ['accent', 0.7, 196, 6, 159.5, h - 0.5],
      ['accent', 0.7, 196 + 320, 6, 159.5, h - 0.5],
      // 1–3 s at 120 BPM: from 8 to 16, then the second pass from 0 to 8.
      [AUDIO_CLIP_COLOUR, 0.8, 196 + 80, 6 + h, 80, h - 0.5],
      [AUDIO_CLIP_COLOUR, 0.8, 196, 6 + h, 80, h - 0.5],
      [MIDI_CLIP_COLOUR, 0.8, 196 + 480, 6 + 2 * h, 80, h - 0.5],
      ['accent', 0.18, 196 + 160, 0, 160, 30],
      ['playhead', 1, 276, 0, 1, 30],
    ]);
    expect(ctx.of('setTransform')[0]!.args).toEqual([2, 0, 0, 2, 0, 0]);
  });

  it('finds the bars holding fretted notes only', () => {
    const t = song({ tracks: [{ spaces: 48, notes: [fret(20, 0, 1), fret(21, 0, 1), { s: 2, g: 0, t: 'x' }, fret(47, 2, 0)] }], length: 48, bars: [0, 16, 32, 48] }).tracks[0]!;
    expect(barsWithNotes(t, [bar(0), bar(16), bar(32), bar(48)])).toEqual([1, 2]);
    // Notes out of order, and a grid that goes back, find the same bars.
    const shuffled = { ...t, notes: [...t.notes].reverse() };
    expect(barsWithNotes(shuffled, [bar(0), bar(16), bar(32), bar(48)])).toEqual([1, 2]);
    const back = { ...t, x: t.x.map((p, s) => (s === 47 ? 5 : p)) };
    expect(barsWithNotes(back, [bar(0), bar(16), bar(32), bar(48)])).toEqual([0, 1]);
  });

  it('an edit that changes nothing the strip shows keeps what it showed; a note in a new bar or a new lane does not', () => {
    const s = song({ length: 48, bars: [0, 16, 32, 48], tracks: [{ id: 'a', spaces: 48, notes: [fret(1, 0, 3)] }, { id: 'b', spaces: 48, notes: [fret(20, 0, 1)] }] });
    const first = shownSong(s, null);
    expect(first.marks).toEqual([[0], [1]]);
    const sameBars = { ...s, tracks: [{ ...s.tracks[0]!, notes: [fret(2, 0, 7)] }, s.tracks[1]!] };
    expect(shownSong(sameBars, first)).toBe(first);
    const newBar = { ...s, tracks: [{ ...s.tracks[0]!, notes: [fret(2, 0, 7), fret(40, 1, 2)] }, s.tracks[1]!] };
    expect(shownSong(newBar, first).marks).toEqual([[0, 2], [1]]);
    const renamed = { ...s, tracks: [s.tracks[0]!, { ...s.tracks[1]!, id: 'c' }] };
    expect(shownSong(renamed, first)).not.toBe(first);
    expect(shownSong({ ...s, length: 64 }, first)).not.toBe(first);
  });

  it('skips lanes that would start below 29 px', () => {
    const many = song({ length: 16, tracks: Array.from({ length: 30 }, (_, i) => ({ id: `t${i}`, spaces: 16, notes: [fret(0, 0, 1)] })) });
    const ctx = new RecordingContext();
    drawOverview(ctx as unknown as CanvasRenderingContext2D, { song: many, arrangement: null, order: playOrder(many), sections: [], loop: null, playhead: null, geometry: g, width: 1196, dpr: 1, palette: TEST_PALETTE });
    const rows = ctx.of('fillRect').filter((c) => c.fillStyle === 'accent');
    expect(rows.length).toBe(Math.ceil((29 - 6) / 1.5));
    expect(rows.every((c) => c.args[3] === 1)).toBe(true);
  });
});

describe('the overview strip in the page', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('draws the song once and, as the playhead moves, only puts its pixels back with the line over them', async () => {
    const contexts = new Map<HTMLCanvasElement, RecordingContext>();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      if (!contexts.has(this)) contexts.set(this, new RecordingContext());
      return contexts.get(this)!;
    } as never);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(() => ({ x: 0, y: 0, left: 0, top: 0, right: 836, bottom: 30, width: 836, height: 30, toJSON: () => ({}) }) as DOMRect);
    const first = song({ length: 64, bars: [0, 16, 32, 48, 64], tracks: [{ id: 't1', spaces: 64, notes: [fret(3, 0, 5), fret(40, 1, 2)] }] });
    const props: OverviewProps = { song: first, arrangement: null, playhead: 8, zoom: 1, side: 'left' };
    const view = await render(<Rerender initial={props} make={(p: OverviewProps) => <Overview {...p} />} />);
    const shown = view.container.querySelector('.arrangement-overview > canvas') as HTMLCanvasElement;
    const ctx = contexts.get(shown)!;
    // Each fill as its left edge and width (jsdom has no style sheet to take colours from).
    const fills = () => ctx.of('fillRect').map((c) => [c.args[0], c.args[2]]);
    // The whole strip: the panel, the two bars with notes, then the playhead.
    expect(fills()).toEqual([[0, 836], [196, 159.5], [196 + 320, 159.5], [276, 1]]);

    const moves = async (changes: Partial<OverviewProps>) => {
      ctx.calls.length = 0;
      await act(async () => Rerender.set({ ...props, ...changes }));
    };
    await moves({ playhead: 9 });
    expect(ctx.calls.map((c) => c.op)).toEqual(['putImageData', 'setTransform', 'fillRect']);
    expect(fills()).toEqual([[286, 1]]);
    await moves({ playhead: null });
    expect(ctx.of('fillRect')).toEqual([]);
    expect(ctx.of('putImageData')).toHaveLength(1);

    // A song that shows otherwise, and a theme change, draw the whole strip again.
    const second = song({ length: 64, bars: [0, 16, 32, 48, 64], tracks: [{ id: 't1', spaces: 64, notes: [fret(20, 0, 5)] }] });
    await moves({ song: second, playhead: 9 });
    expect(fills()).toEqual([[0, 836], [196 + 160, 159.5], [286, 1]]);
    ctx.calls.length = 0;
    await act(async () => {
      window.dispatchEvent(new Event('ortle-theme'));
    });
    expect(fills()).toEqual([[0, 836], [196 + 160, 159.5], [286, 1]]);
    await view.unmount();
  });
});

describe('the time ruler', () => {
  it('times every bar but the last, counting repeats and tempo changes', () => {
    const s = song({ length: 64, tempo: 120, tempoMap: [[0, 120], [48, 60]], bars: [0, { space: 16, closeRepeat: 1 }, 32, 48, 64] });
    expect(barTimes(s)).toEqual([0, 4, 6, 8]);
  });

  it('two bars 30 px apart: the second mark is minor and shows no time', () => {
    const s = song({ length: 40, bars: [0, 1, 2, 3, 4, 40] });
    const marks = rulerMarks(s, [0, 0.5, 1, 1.5, 2], 30 / 26);
    expect(marks.map((m) => [Math.round(m.x * 1e6) / 1e6, m.label])).toEqual([
      [3, '0:00'],
      [33, ''],
      [63, '0:01'],
      [93, ''],
      [123, '0:02'],
    ]);
  });

  it('a mark exactly 44 px on is major', () => {
    const s = song({ length: 40, bars: [0, 1, 2, 40] });
    expect(rulerMarks(s, [0, 61, 122], 44 / 26).map((m) => m.label)).toEqual(['0:00', '1:01', '2:02']);
  });
});
