import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KeyStore } from '../keys/store';
import { DEFAULT_LAYOUT } from '../settings/layout';
import { MemoryStorage } from '../testing/storage';
import { flush, showIn, type Rendered } from '../testing/render';
import type { Answers } from './answers';
import { SetupWizard } from './SetupWizard';
import { Tour } from './Tour';
import { tourFor } from './tour';
import { Welcome } from './Welcome';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});

const buttons = (root: ParentNode) => [...root.querySelectorAll<HTMLButtonElement>('.dialog-buttons button')].map((b) => b.textContent);
const button = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
};
const click = async (el: HTMLElement) => {
  await act(async () => el.click());
  await flush(3);
};
const card = (root: ParentNode, label: string) => [...root.querySelectorAll<HTMLLabelElement>('.goal-card, .daw-choice')].find((c) => c.querySelector('strong')?.textContent === label)!;
const none: Answers = { goals: [], daw: 'none', keep: 'both' };

describe('the set-up wizard', () => {
  it('step 1: goal cards mark the first pick and the later ones; footer and tooltips of a first start', async () => {
    const onBuilt = vi.fn();
    const v = await showIn(mounted, <SetupWizard mode="first" answers={none} name="My setup" onBuilt={onBuilt} onSkip={() => {}} />);
    const section = v.container.querySelector('section.dialog.personal-setup')!;
    expect([...section.querySelectorAll('[aria-label=Steps] li')].map((li) => [li.textContent, li.className])).toEqual([
      ['What for', 'now'],
      ['Your DAW', ''],
      ['Your workspace', ''],
    ]);
    expect(section.querySelector('h2')!.textContent).toBe('What will you mainly use Tunvale for?');
    expect(card(section, 'Write tab').title).toBe('Write tab: Type tab fast, with sounds for every track');
    for (const label of ['Jam with loops', 'Write tab', 'Record my guitar']) await click(card(section, label).querySelector('input')!);
    await click(card(section, 'Write tab').querySelector('input')!);
    const orders = () => [...section.querySelectorAll('.goal-card')].map((c) => c.querySelector('.goal-order')?.textContent ?? '');
    expect(orders()).toEqual(['', '', '+1', '', 'First', '']);
    expect(buttons(section)).toEqual(['Skip the questions', 'Next']);
    expect(button(section, 'Skip the questions').title).toBe('Leave the layout as it is and go on to setting up your guitar');
    expect(document.activeElement).toBe(button(section, 'Next'));

    await click(button(section, 'Next'));
    expect(section.querySelector('h2')!.textContent).toBe('Which DAW do you use most?');
    expect(buttons(section)).toEqual(['Skip the questions', 'Back', 'Build my workspace']);
    expect(section.querySelector('[aria-label="Keep a similar layout and shortcuts?"]')).toBeNull();
    expect(card(section, 'Reaper').querySelector('.daw-about')!.textContent).toBe('Like Reaper: track panel on the left, the mixer docked at the bottom, no browser until you ask, compact rows');
    expect(card(section, 'Ableton Live').querySelector('.daw-about')!.textContent).toMatch(/^Tunvale's standard layout is already like it/);
    await click(card(section, 'Ableton Live').querySelector('input')!);
    const keep = section.querySelector('[aria-label="Keep a similar layout and shortcuts?"]')!;
    expect([...keep.querySelectorAll('label')].map((l) => l.title)).toEqual([
      "Panels where Ableton Live players expect them, and its common shortcuts (Kelvane's typing keys always stay in the tab editor)",
      "Panels where Ableton Live players expect them, with Tunvale's own shortcuts",
      "Tunvale's own layout and shortcuts",
    ]);
    const headers = () => section.querySelector('[aria-label="Track headers"]');
    expect([...headers()!.querySelectorAll('label')].map((l) => l.textContent!.trim())).toEqual(['On the left', 'On the right']);
    await click(headers()!.querySelectorAll('input')[1]!);
    await click(keep.querySelectorAll('input')[2]!);
    expect(headers()).toBeNull();
    await click(keep.querySelectorAll('input')[0]!);
    expect(headers()!.querySelectorAll('input')[1]!.checked).toBe(true);

    await click(button(section, 'Build my workspace'));
    expect(section.querySelector('h2')!.textContent).toBe('Your workspace');
    expect(section.querySelector('.lead')!.textContent).toBe('Built from your answers.');
    const notes = [...section.querySelectorAll('[aria-label="What it has"] li')].map((li) => li.textContent);
    expect(notes[0]).toBe('Jam with loops: the session to launch and loop sections, with the mixer in its columns.');
    expect(notes).toContain('Track headers on the right of the lanes, as you asked: the tab, the clips and the rulers start at the left edge. Customise moves them back.');
    expect(section.querySelector('[role=img]')!.getAttribute('aria-label')).toBe(`A drawing of the window: ${notes.at(-1)}`);
    expect(buttons(section)).toEqual(['Skip this workspace', 'Back', 'Change something…', 'Looks good']);
    expect(button(section, 'Looks good').title).toBe('Use this workspace and go on');
    await click(button(section, 'Looks good'));
    expect(onBuilt).toHaveBeenCalledWith({ goals: ['jam', 'record'], daw: 'ableton', keep: 'both', headers: 'right' }, false);
  });

  it('asked again: opens with the stored answers, names the new workspace, Escape skips', async () => {
    const onSkip = vi.fn();
    const onBuilt = vi.fn();
    const stored: Answers = { goals: ['produce'], daw: 'fl', keep: 'layout' };
    const v = await showIn(mounted, <SetupWizard mode="again" answers={stored} name="My setup 2" onBuilt={onBuilt} onSkip={onSkip} />);
    const section = v.container.querySelector('section')!;
    expect(card(section, 'Produce full songs').querySelector('.goal-order')!.textContent).toBe('First');
    expect(button(section, 'Skip the questions').title).toBe('Close this: nothing changes');
    await click(button(section, 'Next'));
    expect(card(section, 'FL Studio').querySelector('input')!.checked).toBe(true);
    await click(button(section, 'Build my workspace'));
    const lead = section.querySelector('.lead')!;
    expect(lead.textContent).toBe('Built from your answers, as a new workspace called My setup 2: the one you have now stays in View > Workspaces.');
    expect(lead.querySelector('strong')!.textContent).toBe('My setup 2');
    expect(button(section, 'Looks good').title).toBe('Use this workspace: it is added as My setup 2 and the one you have now stays');
    await click(button(section, 'Back'));
    expect(section.querySelector('h2')!.textContent).toBe('Which DAW do you use most?');
    await click(button(section, 'Build my workspace'));
    await click(button(section, 'Change something…'));
    expect(onBuilt).toHaveBeenCalledWith(stored, true);
    await act(async () => section.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onSkip).toHaveBeenCalledTimes(1);
  });
});

describe('the tour', () => {
  it('counts its steps, moves with Back and Next, ends with the extra button and Done', async () => {
    const onClose = vi.fn();
    const extra = vi.fn();
    const steps = tourFor(['write', 'record', 'produce'], { ...DEFAULT_LAYOUT }, new KeyStore(new MemoryStorage()));
    const v = await showIn(mounted, <Tour steps={steps} extra={{ label: 'Make it yours…', title: 'Move, show and hide', run: extra }} onClose={onClose} />);
    const section = v.container.querySelector('section.dialog.welcome.tour')!;
    expect(section.querySelector('.eyebrow')!.textContent).toBe('TOUR · 1 OF 6');
    expect(buttons(section)).toEqual(['Skip the tour', 'Next']);
    expect(document.activeElement).toBe(button(section, 'Next'));
    await click(button(section, 'Next'));
    expect(section.querySelector('.eyebrow')!.textContent).toBe('TOUR · 2 OF 6');
    expect(buttons(section)).toEqual(['Skip the tour', 'Back', 'Next']);
    for (let i = 0; i < 4; i++) await click(button(section, 'Next'));
    expect(section.querySelector('h2')!.textContent).toBe('Help as you go');
    expect(buttons(section)).toEqual(['Back', 'Make it yours…', 'Done']);
    expect(document.activeElement).toBe(button(section, 'Done'));
    await click(button(section, 'Make it yours…'));
    expect(extra).toHaveBeenCalledTimes(1);
    await click(button(section, 'Done'));
    await act(async () => section.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the welcome', () => {
  it('shows the keys as key caps, "Playback menu" for an unbound play key, and every way out', async () => {
    const keys = new KeyStore(new MemoryStorage());
    keys.setOverrides('tunvale', { 'play.all': { keys: [], free: [] } });
    const onClose = vi.fn();
    const v = await showIn(mounted, <Welcome keys={keys} onClose={onClose} />);
    const section = v.container.querySelector('section.dialog.welcome')!;
    expect(section.querySelector('h2')!.textContent).toBe('Welcome to Tunvale');
    const playing = [...section.querySelectorAll('li')].find((li) => li.textContent!.startsWith('Playing'))!;
    expect(playing.textContent).toBe('Playing: F5 current track, Playback menu all tracks, F8 stop. Speed and loops are in the control bar.');
    expect([...playing.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['F5', 'F8']);
    const typing = [...section.querySelectorAll('li')].find((li) => li.textContent!.startsWith('Typing tab'))!;
    expect([...typing.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['x', '*', 'Space', '-']);
    expect(buttons(section)).toEqual(['Take the tour', 'Open a Kelvane song…', 'Start a new song', 'Send feedback…', 'Close']);
    expect(document.activeElement).toBe(button(section, 'Open a Kelvane song…'));
    for (const label of ['Take the tour', 'Open a Kelvane song…', 'Start a new song', 'Send feedback…', 'Close']) await click(button(section, label));
    await act(async () => section.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onClose.mock.calls.map((c) => c[0])).toEqual(['tour', 'open', 'new', 'feedback', 'close', 'close']);
  });
});
