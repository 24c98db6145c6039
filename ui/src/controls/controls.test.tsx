import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { inStore } from '../testing/store';
import { InstrumentChooser, paramStep, TAPE_NOTE } from './InstrumentChooser';
import type { SoundSource } from '../generated/commands';
import { CommitSlider } from './Slider';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

function fire(target: Element, type: string, init: Record<string, unknown> = {}) {
  act(() => {
    const event = type.startsWith('key') ? new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }) : type === 'wheel' ? new WheelEvent(type, { bubbles: true, cancelable: true, ...init }) : new MouseEvent(type, { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
  });
}

function change(input: HTMLInputElement, value: number) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, String(value));
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function slider(value = 3) {
  const log: string[] = [];
  view = await render(
    <CommitSlider
      label="Drive"
      value={value}
      min={0}
      max={10}
      reset={3}
      commit={(v) => log.push(`commit ${v}`)}
      grab={() => log.push('grab')}
      input={(v) => log.push(`input ${v}`)}
      release={() => log.push('release')}
    />,
  );
  return { input: view.container.querySelector('input')!, log };
}

describe('the commit-on-release slider', () => {
  it.each([
    ['a pointer drag commits on release', ['pointerdown', 7, 'pointerup'], ['grab', 'input 7', 'commit 7', 'release']],
    ['a drag back to the given value commits nothing', ['pointerdown', 7, 3, 'pointerup'], ['grab', 'input 7', 'input 3', 'release']],
    ['arrow keys grab once and commit on key up', ['keydown', 'keydown-repeat', 4, 'keyup'], ['grab', 'input 4', 'commit 4', 'release']],
    ['blur ends the gesture', ['pointerdown', 9, 'blur'], ['grab', 'input 9', 'commit 9', 'release']],
    ['a cancel drops the value', ['pointerdown', 8, 'pointercancel'], ['grab', 'input 8', 'release']],
    ['a double-click commits the reset value even when equal', ['dblclick'], ['input 3', 'commit 3']],
  ])('%s', async (_name, steps, expected) => {
    const { input, log } = await slider();
    for (const step of steps) {
      if (typeof step === 'number') change(input, step);
      else if (step === 'keydown') fire(input, 'keydown', { key: 'ArrowUp' });
      else if (step === 'keydown-repeat') fire(input, 'keydown', { key: 'ArrowUp', repeat: true });
      else if (step === 'keyup') fire(input, 'keyup', { key: 'ArrowUp' });
      else if (step === 'blur') act(() => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
      else fire(input, step);
    }
    expect(log).toEqual(expected);
    // With nothing pending the given value shows again.
    expect(input.value).toBe('3');
    expect(input.getAttribute('aria-valuetext')).toBe('3');
  });

  it('lets go when it goes away mid-gesture, once', async () => {
    const { input, log } = await slider();
    fire(input, 'pointerdown');
    change(input, 8);
    await view!.unmount();
    view = null;
    expect(log).toEqual(['grab', 'input 8', 'release']);
  });

  it('steps with the wheel only while focused, committing at once and keeping the page still', async () => {
    const { input, log } = await slider(10);
    fire(input, 'wheel', { deltaY: -100 });
    expect(log).toEqual([]);
    act(() => input.focus());
    const up = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: -100 });
    act(() => void input.dispatchEvent(up));
    expect(up.defaultPrevented).toBe(true);
    fire(input, 'wheel', { deltaY: 100 });
    // Clamped at the top, then one step down.
    expect(log).toEqual(['input 10', 'commit 10', 'input 9', 'commit 9']);
  });

  it('rounds the value text to three decimals', async () => {
    view = await render(<CommitSlider label="Mix" value={0.123456} min={0} max={1} step={0.01} reset={0} commit={() => {}} />);
    expect(view.container.querySelector('input')!.getAttribute('aria-valuetext')).toBe('0.123');
  });
});

const INSTRUMENTS = [
  { kind: 'epiano', name: 'Electric piano', params: [{ id: 'tone', label: 'Tone', min: 0, max: 10, default: 5, unit: '' }, { id: 'vel', label: 'Velocity', min: 0, max: 1, default: 1, unit: 'toggle' }] },
  { kind: 'tape-flute', name: 'Tape flute', params: [] },
];

async function chooser(source: SoundSource | null, reply: () => unknown = () => INSTRUMENTS) {
  const fake = new FakeShell();
  let calls = 0;
  fake.command('builtin_instruments', () => {
    calls++;
    return reply();
  });
  const sources: SoundSource[] = [];
  const shell = fake.openWindow('main');
  view = await render(inStore(<InstrumentChooser shell={shell} source={source} disabled={false} run={(c) => c()} setSource={async (s) => void sources.push(s)} />, shell));
  return { sources, calls: () => calls };
}

describe('the built-in instrument chooser', () => {
  it('lists the instruments and sets the chosen one with empty settings', async () => {
    const t = await chooser(null);
    const section = view!.container.querySelector('section')!;
    await flush();
    const select = section.querySelector('select')!;
    expect([...select.options].map((o) => o.text)).toEqual(['Choose an instrument…', 'Electric piano', 'Tape flute']);
    act(() => {
      select.value = 'epiano';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(t.sources).toEqual([{ type: 'instrument', kind: 'epiano', settings: {} }]);
  });

  it('says it is reading until the list arrives', async () => {
    await chooser(null, () => new Promise(() => {}));
    expect(view!.container.querySelector('[role=status]')!.textContent).toBe('Reading instruments…');
    expect(view!.container.querySelector('select')!.disabled).toBe(true);
  });

  it('names a kind the list lacks as unavailable, and shows the tape note', async () => {
    await chooser({ type: 'instrument', kind: 'theremin', settings: {} });
    await flush();
    expect([...view!.container.querySelectorAll('option')].map((o) => o.text)).toContain('theremin (unavailable)');
    await view!.unmount();
    await chooser({ type: 'instrument', kind: 'tape-flute', settings: {} });
    await flush();
    expect(view!.container.textContent).toContain(TAPE_NOTE);
  });

  it('shows one slider per parameter, and a commit changes only that setting', async () => {
    const t = await chooser({ type: 'instrument', kind: 'epiano', settings: { vel: 0 } });
    await flush();
    const sliders = [...view!.container.querySelectorAll<HTMLInputElement>('input[type=range]')];
    expect(sliders.map((s) => [s.getAttribute('aria-label'), s.value, s.step])).toEqual([
      ['Electric piano Tone', '5', '0.1'],
      ['Electric piano Velocity', '0', '1'],
    ]);
    fire(sliders[0]!, 'dblclick');
    fire(sliders[0]!, 'pointerdown');
    change(sliders[0]!, 7);
    fire(sliders[0]!, 'pointerup');
    expect(t.sources.at(-1)).toEqual({ type: 'instrument', kind: 'epiano', settings: { vel: 0, tone: 7 } });
  });

  it('says why the list failed and reads it again on Retry', async () => {
    let fail = true;
    const t = await chooser(null, () => {
      if (fail) throw new Refusal('The audio engine is not running.');
      return INSTRUMENTS;
    });
    await flush();
    expect(view!.container.textContent).toContain('Could not read instruments: The audio engine is not running.');
    expect(view!.container.querySelector('select')!.disabled).toBe(true);
    fail = false;
    act(() => [...view!.container.querySelectorAll('button')].find((b) => b.textContent === 'Retry instruments')!.click());
    await flush();
    expect(t.calls()).toBe(2);
    expect(view!.container.querySelector('select')!.disabled).toBe(false);
  });

  it('steps toggles and keys by 1, others by a hundredth of the range up to 1', () => {
    expect(paramStep({ id: 'a', label: '', min: 0, max: 500, default: 0, unit: 'Hz' })).toBe(1);
    expect(paramStep({ id: 'a', label: '', min: 0, max: 2, default: 0, unit: '' })).toBe(0.02);
    expect(paramStep({ id: 'a', label: '', min: 0, max: 24, default: 0, unit: 'key' })).toBe(1);
  });
});
