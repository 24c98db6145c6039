import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flush, render, type Rendered } from '../../testing/render';
import { Rerender } from '../../testing/rerender';
import { paramSpec } from '../../testing/replies';
import { makeWriter, showLane, MARK_FRAMES, type DeviceAutomation } from './binding';
import { HardwareControl, ParameterKnob, PluginPanelControl, type SetReply } from './Controls';
import {
  ariaValueText,
  dragSpan,
  dragValue,
  fromUnit,
  keyValue,
  paramDisplay,
  paramKind,
  paramSteps,
  quantise,
  readoutText,
  selectorNext,
  tileValueText,
  updateFailure,
  toUnit,
  wheelValue,
} from './controlMath';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

describe('control arithmetic', () => {
  it('quantises switches at 0.5, stepped controls to their steps and the rest to 0.001', () => {
    const cases: Array<[Parameters<typeof quantise>, number]> = [
      [[0.49, 'toggle', 0], 0],
      [[0.5, 'button', 0], 1],
      [[0.3, 'selector', 4], 0.25],
      [[0.38, 'knob', 4], 0.5],
      [[0.12345, 'knob', 0], 0.123],
      [[1.7, 'fader', 0], 1],
      [[-2, 'knob', 0], 0],
    ];
    for (const [args, want] of cases) expect(quantise(...args), JSON.stringify(args)).toBe(want);
  });

  it('advances a selector by a step and wraps from the top', () => {
    expect(selectorNext(1, 4)).toBe(0);
    expect(selectorNext(0.5, 4)).toBe(0.75);
    expect(selectorNext(0.95, 0)).toBe(1);
    expect(selectorNext(0.2, 0)).toBe(0.3);
  });

  it('spans width − 32 px on a fader, 150 px elsewhere, ten times finer with Shift', () => {
    expect(dragSpan('fader', 232)).toBe(200);
    expect(dragSpan('fader', 10)).toBe(1);
    expect(dragSpan('knob', 600)).toBe(150);
    expect(dragValue('fader', 0, 0, 200, 0, 232, false)).toBe(1);
    expect(dragValue('fader', 0, 0, 1000, 0, 232, true)).toBe(0.5);
    expect(dragValue('fader', 0, 0, 2000, 0, 232, true)).toBe(1);
    // Knobs go up with an upward movement; horizontal movement does nothing.
    expect(dragValue('knob', 0, 0.5, 0, -75, 40, false)).toBe(1);
    expect(dragValue('knob', 0, 0.5, 300, 0, 40, false)).toBe(0.5);
  });

  it('turns keys and the wheel into steps', () => {
    const cases: Array<[string, Parameters<typeof keyValue>[1], number, number, number | null]> = [
      ['ArrowUp', 'knob', 4, 0.5, 0.75],
      ['ArrowRight', 'knob', 0, 0.5, 0.501],
      ['ArrowLeft', 'selector', 4, 0.5, 0.25],
      ['Home', 'knob', 0, 0.5, 0],
      ['End', 'knob', 0, 0.5, 1],
      [' ', 'toggle', 0, 0, 1],
      ['Enter', 'button', 0, 1, 0],
      ['Enter', 'knob', 0, 0.2, null],
      ['a', 'knob', 0, 0.2, null],
    ];
    for (const [key, kind, steps, v, want] of cases) expect(keyValue(key, kind, steps, v), `${key} ${kind}`).toBe(want);
    expect(wheelValue(-1, 'knob', 10, 0.5)).toBe(0.6);
    expect(wheelValue(1, 'knob', 10, 0.5)).toBe(0.4);
    expect(wheelValue(-1, 'toggle', 0, 0)).toBe(1);
  });

  it('says the position of a stepped slider and the percentage of a continuous one', () => {
    expect(ariaValueText(0.5, 4)).toBe('Position 3 of 5');
    expect(ariaValueText(0.1234, 0)).toBe('12.3 percent');
    expect(ariaValueText(0.1, 0, '2 dB')).toBe('2 dB');
  });

  it('maps catalogue parameters to 0…1 and back, with their display texts', () => {
    const gain = paramSpec({ id: 'gain', label: 'Gain', min: -12, max: 12, default: 0, unit: 'dB' });
    const mode = paramSpec({ id: 'mode', label: 'Mode', min: 0, max: 1, default: 0, unit: 'choice', options: ['Screamer', 'Breaker'], control: 'selector' });
    const bright = paramSpec({ id: 'bright', label: 'Bright', min: 0, max: 1, unit: 'toggle' });
    expect(toUnit(gain, 6)).toBe(0.75);
    expect(fromUnit(gain, 0.25)).toBe(-6);
    expect(paramSteps(mode)).toBe(1);
    expect(paramSteps(gain)).toBe(0);
    expect(fromUnit(mode, 0.7)).toBe(1);
    expect(paramKind(mode)).toBe('selector');
    expect(paramKind(paramSpec({ id: 'x', unit: 'toggle' }))).toBe('toggle');
    expect(paramKind(paramSpec({ id: 'x', unit: 'dB' }))).toBe('knob');
    expect(paramDisplay(mode, 1)).toBe('Breaker');
    expect(paramDisplay(mode, 7)).toBe('7');
    expect(paramDisplay(bright, 1)).toBe('On');
    expect(paramDisplay(gain, 3.456)).toBe('3.46 dB');
    expect(paramDisplay(paramSpec({ id: 'x', unit: '' }), 2)).toBe('2');
    // The catalogue's "%" parameters are fractions.
    expect(paramDisplay(paramSpec({ id: 'mix', min: 0, max: 1, unit: '%' }), 0.35)).toBe('35%');
    expect(paramDisplay(paramSpec({ id: 'fb', min: -0.95, max: 0.95, unit: '%' }), -0.5)).toBe('-50%');
    expect(paramDisplay(paramSpec({ id: 'wet', min: 0, max: 100, unit: '%' }), 35)).toBe('35%');
  });

  it('writes tile values as whole numbers from 100 up, else one decimal', () => {
    expect(tileValueText(440.4, 'ms')).toBe('440 ms');
    expect(tileValueText(-3.25, 'dB')).toBe('-3.3 dB');
    expect(tileValueText(50, '%')).toBe('50.0%');
    expect(tileValueText(2, '')).toBe('2.0');
    expect(tileValueText(-100.4, 'Hz')).toBe('-100 Hz');
  });

  it('reads the tuner, compressor and gate', () => {
    const cases: Array<[string, unknown, boolean, boolean, string | null]> = [
      ['util.tuner', 440, true, false, 'A4 · 0 cents · 440.0 Hz'],
      ['util.tuner', 445, true, false, 'A4 · +20 cents · 445.0 Hz'],
      ['util.tuner', 110, true, false, 'A2 · 0 cents · 110.0 Hz'],
      ['util.tuner', 107, true, false, 'A2 · -48 cents · 107.0 Hz'],
      ['util.tuner', 277.18, true, false, 'C♯4 · 0 cents · 277.2 Hz'],
      ['util.tuner', 0, true, false, 'No clear pitch'],
      ['util.tuner', 440, false, false, 'Stopped'],
      ['util.tuner', 440, true, true, 'Bypassed'],
      ['util.tuner', 'x', true, false, 'Readout unavailable'],
      ['dyn.compressor', -3.24, true, false, '3.2 dB gain reduction'],
      ['dyn.gate', 0.5, true, false, 'Gate open'],
      ['dyn.gate', 0.2, true, false, 'Gate closed'],
      ['drive.fuzz', 1, true, false, null],
    ];
    for (const [kind, reading, playing, bypassed, want] of cases) expect(readoutText(kind, reading, playing, bypassed), `${kind} ${String(reading)}`).toBe(want);
  });
});

function pointer(type: string, init: { x?: number; y?: number; shift?: boolean; button?: number } = {}): Event {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: init.x ?? 0, clientY: init.y ?? 0, shiftKey: init.shift ?? false, button: init.button ?? 0 });
  Object.defineProperty(e, 'pointerId', { value: 1 });
  return e;
}

async function control(kind: Parameters<typeof HardwareControl>[0]['kind'], value: number, steps = 0, width = 232, disabled = false) {
  const changes: number[] = [];
  const events: string[] = [];
  const props = { label: 'Drive', kind, value, steps, defaultValue: 0.25, disabled, onChange: (v: number) => changes.push(v), onGrab: () => events.push('grab'), onRelease: () => events.push('release') };
  shown = await render(<HardwareControl {...props} />);
  const el = shown.container.querySelector<HTMLElement>('.hardware-control')!;
  el.getBoundingClientRect = () => ({ width, height: 40, left: 0, top: 0, right: width, bottom: 40, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
  return { el, changes, events };
}

describe('the hardware control gesture', () => {
  it('drags, presses, keys and double-clicks as the gesture table says', async () => {
    type Step = (el: HTMLElement) => void;
    const press: Step = (el) => el.dispatchEvent(pointer('pointerdown', { x: 0, y: 0 }));
    const move =
      (x: number, y: number, shift = false): Step =>
      (el) =>
        el.dispatchEvent(pointer('pointermove', { x, y, shift }));
    const up: Step = (el) => el.dispatchEvent(pointer('pointerup'));
    const key =
      (k: string): Step =>
      (el) =>
        el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
    const cases: Array<{ name: string; kind: Parameters<typeof HardwareControl>[0]['kind']; value: number; steps?: number; steps2: Step[]; changes: number[] }> = [
      { name: 'a fader over 200 px', kind: 'fader', value: 0, steps2: [press, move(200, 0), up], changes: [1] },
      { name: 'a fader with Shift', kind: 'fader', value: 0, steps2: [press, move(1000, 0, true), up], changes: [0.5] },
      { name: 'a knob upwards', kind: 'knob', value: 0, steps2: [press, move(0, -75), up], changes: [0.5] },
      { name: 'a toggle flips on press', kind: 'toggle', value: 0, steps2: [press, move(0, -200), up], changes: [1] },
      { name: 'a selector advances', kind: 'selector', value: 0.5, steps: 4, steps2: [press, up], changes: [0.75] },
      { name: 'a selector wraps', kind: 'selector', value: 1, steps: 4, steps2: [press, up], changes: [0] },
      { name: 'arrow keys step', kind: 'knob', value: 0.5, steps: 4, steps2: [key('ArrowUp')], changes: [0.75] },
      { name: 'Space flips a button', kind: 'button', value: 1, steps2: [key(' ')], changes: [0] },
      { name: 'double-click gives the default', kind: 'knob', value: 0.9, steps2: [(el) => el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))], changes: [0.25] },
    ];
    for (const c of cases) {
      const { el, changes, events } = await control(c.kind, c.value, c.steps ?? 0);
      await act(async () => c.steps2.forEach((s) => s(el)));
      expect(changes, c.name).toEqual(c.changes);
      // One grab and one release per gesture (keys release on key up).
      if (!c.name.includes('key') && !c.name.includes('Space')) expect(events, c.name).toEqual(['grab', 'release']);
      await shown!.unmount();
      shown = null;
    }
  });

  it('acts on the wheel only while focused, and stops a drag when disabled', async () => {
    const { el, changes } = await control('knob', 0.5, 10);
    const wheel = () => {
      const e = new WheelEvent('wheel', { deltaY: -10, bubbles: true, cancelable: true });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(wheel()).toBe(false);
    expect(changes).toEqual([]);
    el.focus();
    expect(wheel()).toBe(true);
    expect(changes).toEqual([0.6]);

    await shown!.unmount();
    const events: string[] = [];
    const seen: number[] = [];
    const base = { label: 'Drive', kind: 'knob' as const, value: 0, onChange: (v: number) => seen.push(v), onGrab: () => events.push('grab'), onRelease: () => events.push('release') };
    shown = await render(<Rerender initial={false} make={(d: boolean) => <HardwareControl {...base} disabled={d} />} />);
    const knob = shown.container.querySelector<HTMLElement>('.hardware-control')!;
    await act(async () => knob.dispatchEvent(pointer('pointerdown')));
    await act(async () => Rerender.set(true));
    await act(async () => knob.dispatchEvent(pointer('pointermove', { y: -150 })));
    expect(events).toEqual(['grab', 'release']);
    expect(seen).toEqual([]);
  });
});

describe('the plug-in panel control', () => {
  function frames() {
    const queue: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => queue.push(f));
    return {
      run: async () => {
        const now = queue.splice(0);
        await act(async () => now.forEach((f) => f(0)));
        await flush();
      },
    };
  }

  it('sends once per frame with one request in flight, the newest value after the reply', async () => {
    const raf = frames();
    const sent: number[] = [];
    let answer: ((v: unknown) => void) | null = null;
    shown = await render(
      <PluginPanelControl
        control={{ id: 7, label: 'Cutoff', kind: 'knob', value: 0.5, display: '1.2 kHz', steps: 0, default: 0.5 }}
        set={(_id, v) => {
          sent.push(v);
          return new Promise<SetReply>((r) => (answer = r as (v: unknown) => void));
        }}
      />,
    );
    expect(shown.container.textContent).toContain('1.2 kHz');
    const el = shown.container.querySelector<HTMLElement>('.hardware-control')!;
    el.focus();
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true })));
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(sent).toEqual([]);
    await raf.run();
    expect(sent).toEqual([0.999]);
    expect(shown.container.textContent).toContain('Updating…');
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Home', bubbles: true })));
    await raf.run();
    expect(sent).toEqual([0.999]);
    await act(async () => answer!({ value: 0.999, display: 'x' }));
    await raf.run();
    expect(sent).toEqual([0.999, 0]);
    await act(async () => answer!({ value: 0, display: '20 Hz' }));
    await flush();
    expect(shown.container.querySelector('output')!.textContent).toBe('20 Hz');
    expect(shown.container.textContent).toContain('Live · 0.0%');
  });

  it('writes one full stop after a reason that ends its own sentence', () => {
    expect(updateFailure('Panel unavailable; refresh before adjusting.')).toBe(
      'Could not update: Panel unavailable; refresh before adjusting. Refresh panel before retrying.',
    );
    expect(updateFailure('Error: Invalid plugin value')).toBe('Could not update: Error: Invalid plugin value. Refresh panel before retrying.');
  });

  it('refuses a reply outside 0…1 and stays disabled', async () => {
    const raf = frames();
    shown = await render(<PluginPanelControl control={{ id: 'a', label: 'Mix', kind: 'fader', value: 0.2, steps: 0, default: 0 }} set={async () => ({ value: 1.5 })} />);
    const el = shown.container.querySelector<HTMLElement>('.hardware-control')!;
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true })));
    await raf.run();
    expect(shown.container.querySelector('[role=alert]')!.textContent).toBe('Could not update: Error: Invalid plugin value. Refresh panel before retrying.');
    expect(el.getAttribute('aria-disabled')).toBe('true');
    expect(shown.container.querySelector<HTMLButtonElement>('button[aria-label="Default Mix"]')!.disabled).toBe(true);
  });

  it('shows only "Unavailable" for a value outside 0…1, and a meter read-only', async () => {
    shown = await render(
      <>
        <PluginPanelControl control={{ id: 1, label: '', kind: 'knob', value: 3 }} set={async () => ({})} />
        <PluginPanelControl control={{ id: 2, label: 'Out', kind: 'meter', value: 0.5 }} set={async () => ({})} />
      </>,
    );
    const [first, second] = shown.container.querySelectorAll('.plugin-panel-control');
    expect(first!.textContent).toBe('Parameter 1Unavailable');
    expect(second!.querySelectorAll('[data-lit="true"]').length).toBe(6);
    expect(second!.textContent).toContain('Read-only · updates while the panel is visible');
  });

  it('maps a catalogue knob back to its units and leaves a written value to the automation', async () => {
    const raf = frames();
    const set: number[] = [];
    const writes: string[] = [];
    let taken = false;
    const writer = { grab: () => writes.push('grab'), input: (v: number) => writes.push(`input ${v}`), release: () => writes.push('release'), taken: () => taken };
    const spec = paramSpec({ id: 'gain', label: 'Gain', min: -12, max: 12, default: 0, unit: 'dB' });
    shown = await render(<ParameterKnob spec={spec} label="Boost Gain" value={0} set={(v) => set.push(v)} writer={writer} automated onMark={() => {}} />);
    expect(shown.container.querySelector('.fx-auto .rig-auto-mark')!.getAttribute('aria-label')).toBe('Boost Gain is automated: show its automation lane');
    const el = shown.container.querySelector<HTMLElement>('[aria-label="Boost Gain"]')!;
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true })));
    await raf.run();
    expect(set).toEqual([12]);
    expect(shown.container.querySelector('output')!.textContent).toBe('12 dB');
    taken = true;
    await act(async () => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Home', bubbles: true })));
    await raf.run();
    expect(set).toEqual([12]);
    expect(writes).toEqual(['grab', 'input 12', 'input -12']);
  });
});

describe('the automation binding', () => {
  it('counts a value as written for 150 ms after the release', () => {
    let now = 1000;
    let capturing = true;
    const recorder = { grab: vi.fn(), move: vi.fn(), release: vi.fn(), capturedValue: () => null, isCapturing: () => capturing, subscribe: () => () => {}, generation: 0 };
    const w = makeWriter(recorder, { row: 'r', key: 'k', lane: { kind: 'master', effect: 'mix', param: 'gain' }, hold: null, min: 0, max: 1, current: 0 }, () => now);
    w.grab();
    expect(w.taken()).toBe(true);
    w.release();
    capturing = false;
    now += 149;
    expect(w.taken()).toBe(true);
    now += 2;
    expect(w.taken()).toBe(false);
  });

  it('opens the row and looks for its lane for 30 frames', async () => {
    const queue: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => queue.push(f));
    const opened: string[] = [];
    const ctx = { row: { id: 'track-0', kind: 'tab', name: 'track 1', index: 0 }, openRow: (id: string) => opened.push(id) } as unknown as DeviceAutomation;
    showLane(ctx, 'e1|gain');
    expect(opened).toEqual(['track-0']);
    let rounds = 0;
    while (queue.length > 0 && rounds < 5) {
      queue.shift()!(0);
      rounds++;
    }
    // The lane appears on the sixth frame: it gets the focus.
    const row = document.createElement('div');
    row.dataset.row = 'track-0';
    const laneEl = document.createElement('div');
    laneEl.dataset.lane = 'e1|gain';
    const drawing = document.createElement('svg');
    drawing.setAttribute('tabindex', '0');
    laneEl.append(drawing);
    row.append(laneEl);
    document.body.append(row);
    queue.shift()!(0);
    expect(document.activeElement).toBe(drawing);
    expect(queue.length).toBe(0);
    row.remove();

    // Without a lane it gives up after 30 frames.
    showLane(ctx, 'none|x');
    let count = 0;
    while (queue.length > 0) {
      queue.shift()!(0);
      count++;
    }
    expect(count).toBe(MARK_FRAMES);
  });
});
