import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { LoopFields, PracticeControls, PracticeSpeedEntry, TapTempoButton } from './controls';
import type { TransportSettings } from './store';
import { transportSettings } from './testing';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const view of mounted.splice(0)) await view.unmount();
});

async function show(node: React.ReactNode): Promise<HTMLElement> {
  const view = await render(node);
  mounted.push(view);
  return view.container;
}

function button(root: HTMLElement, label: string): HTMLButtonElement {
  return root.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!;
}

function type(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const settings = (fields: Partial<TransportSettings> = {}) => ({ ...transportSettings(), ...fields });

describe('the practice speed entry', () => {
  it('goes from 197% to 200% with +5 and then disables +5', async () => {
    const sent: number[] = [];
    const root = await show(<PracticeSpeedEntry speed={1.97} onSpeed={(s) => sent.push(s)} />);
    await act(async () => button(root, 'Faster by 5 percent').click());
    expect(sent).toEqual([2]);
    const at200 = await show(<PracticeSpeedEntry speed={2} onSpeed={() => {}} />);
    expect(button(at200, 'Faster by 5 percent').disabled).toBe(true);
  });

  it('marks 250 invalid on Enter and sends nothing; a valid value is sent', async () => {
    const sent: number[] = [];
    const root = await show(<PracticeSpeedEntry speed={1} onSpeed={(s) => sent.push(s)} />);
    const field = root.querySelector<HTMLInputElement>('[aria-label="Playback speed percent"]')!;
    await act(async () => type(field, '250'));
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('Enter 25–200%');
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(sent).toEqual([]);
    await act(async () => type(field, '80'));
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(sent).toEqual([0.8]);
  });
});

describe('the loop controls', () => {
  it('disables the bar range and ticks Ignore repeats while a loop is set', async () => {
    const s = song({ length: 160 });
    const root = await show(<PracticeControls form="all" song={s} settings={settings({ loop: { start: 16, end: 48 } })} sections={[]} update={() => {}} />);
    expect(button(root, 'Bar range and repeats').textContent).toContain('2–3');
    await act(async () => button(root, 'Bar range and repeats').click());
    expect(root.querySelector<HTMLInputElement>('[aria-label="Loop first bar"]')!.disabled).toBe(true);
    const ignore = [...root.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')].find((c) => c.parentElement?.textContent?.includes('Ignore repeats'))!;
    expect(ignore.checked).toBe(true);
    expect(ignore.disabled).toBe(true);
  });

  it('switches the loop off and on again over the same bars', async () => {
    const s = song({ length: 160 });
    const patches: unknown[] = [];
    let current = settings({ loop: { start: 32, end: 64 } });
    const root = await show(<PracticeControls form="loop" song={s} settings={current} sections={[]} update={(p) => patches.push(p)} />);
    await act(async () => root.querySelector<HTMLButtonElement>('.loop')!.click());
    expect(patches).toEqual([{ loop: null }]);
    current = settings({ loop: null });
    mounted.pop();
    const again = await show(<PracticeControls form="loop" song={s} settings={current} sections={[]} update={(p) => patches.push(p)} />);
    await act(async () => again.querySelector<HTMLButtonElement>('.loop')!.click());
    expect(patches[1]).toEqual({ loop: { start: 0, end: 64 } });
  });

  it('shows a one-bar song as the range "1" and limits the fields to 1', async () => {
    const s = song({ length: 16 });
    const root = await show(
      <>
        <PracticeControls form="loop" song={s} settings={settings()} sections={[]} update={() => {}} />
        <LoopFields song={s} loop={null} setLoop={() => {}} />
      </>,
    );
    expect(button(root, 'Bar range and repeats').textContent).toMatch(/^1 /);
    expect(root.querySelector<HTMLInputElement>('[aria-label="Loop start bar"]')!.max).toBe('1');
    expect(root.querySelector<HTMLInputElement>('[aria-label="Loop length in bars"]')!.value).toBe('1');
  });
});

describe('the tap tempo button', () => {
  it('passes on 120 BPM after five taps 500 ms apart and shows the count', async () => {
    let now = 0;
    const tempi: number[] = [];
    const root = await show(<TapTempoButton now={() => now} onTempo={(t) => tempi.push(t)} />);
    for (let i = 0; i < 5; i++) {
      now = i * 500;
      await act(async () => button(root, 'Tap tempo').click());
    }
    expect(tempi.at(-1)).toBe(120);
    expect(button(root, 'Tap tempo').textContent).toBe('TAP 5');
  });
});
