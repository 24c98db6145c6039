import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { SpeedTrainer } from './trainer';
import { PracticeLogDialog, SpeedTrainerPopover } from './TrainerViews';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});

async function show(node: React.ReactNode) {
  const view = await render(node);
  mounted.push(view);
  return view.container;
}

describe('the trainer popover', () => {
  it('asks for a loop first and titles the button with the range', async () => {
    const trainer = new SpeedTrainer(new MemoryStorage(), () => {});
    const root = await show(<SpeedTrainerPopover trainer={trainer} hasLoop={false} speed={1} disabled={false} />);
    const button = root.querySelector<HTMLButtonElement>('[aria-label="Speed trainer"]')!;
    expect(button.title).toBe('Speed trainer: start slow and speed up by itself as the loop repeats (60% up to 100%)');
    await act(async () => button.click());
    expect(root.querySelector('[role="status"]')!.textContent).toBe('Set a loop first: Loop, or drag across the bar numbers above the tab.');
    expect([...root.querySelectorAll('button')].find((b) => b.textContent === 'Start trainer')!.disabled).toBe(true);
  });

  it('shows the running trainer on its button and locks the fields', async () => {
    const trainer = new SpeedTrainer(new MemoryStorage(), () => {});
    trainer.start();
    const root = await show(<SpeedTrainerPopover trainer={trainer} hasLoop speed={0.6} disabled={false} />);
    const button = root.querySelector<HTMLButtonElement>('[aria-label="Speed trainer"]')!;
    expect(button.textContent).toBe('Trainer 60→100%');
    expect(button.title).toBe('Speed trainer on: 60% now, up 5% every 2 loops to 100%. Click to change or stop.');
    await act(async () => button.click());
    expect(root.querySelector<HTMLInputElement>('[aria-label="Trainer: start at"]')!.disabled).toBe(true);
    expect(root.querySelector('[role="status"]')!.textContent).toBe('0 loops done · 60% now');
  });
});

describe('the practice log dialog', () => {
  it('says nothing is logged yet, then lists the days and clears after asking', async () => {
    const storage = new MemoryStorage();
    const empty = await show(<PracticeLogDialog storage={storage} onClose={() => {}} />);
    expect(empty.textContent).toContain('Nothing yet: play a song (loop a section to practise it) and the time shows here.');
    storage.setItem('tunvale.practiceLog', JSON.stringify([{ day: '2026-05-03', song: '/a.kve', title: 'A', part: 'Verse', speed: 80, seconds: 95 }, { nonsense: true }]));
    const root = await show(<PracticeLogDialog storage={storage} onClose={() => {}} now={() => new Date(2026, 4, 3, 12)} />);
    expect(root.textContent).toContain('Last 7 days: 1 min');
    expect(root.querySelector('h3')!.textContent).toBe('Today 1 min');
    expect([...root.querySelectorAll('tbody td')].map((td) => td.textContent)).toEqual(['A', 'Verse', '80%', '1 min']);
    await act(async () => [...root.querySelectorAll('button')].find((b) => b.textContent === 'Clear the log…')!.click());
    expect(root.textContent).toContain("Clear every day? This can't be undone.");
    await act(async () => [...root.querySelectorAll('button')].find((b) => b.textContent === 'Clear')!.click());
    expect(storage.getItem('tunvale.practiceLog')).toBe('[]');
    expect(root.textContent).toContain('Nothing yet');
  });
});
