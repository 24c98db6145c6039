import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { flush, render } from '../testing/render';
import type { ImportedPreset } from '../generated/commands';
import { PresetNotices, presetImportedText } from './presetNotices';
import { FakeShell, Refusal } from './testing/fakeShell';

afterEach(() => {
  document.body.replaceChildren();
});

describe('preset notices', () => {
  it.each<[string, ImportedPreset, string]>([
    ['a chain preset', { kind: 'chain', name: 'Crunch', of: '', missing: [] }, 'Added “Crunch” to your chain presets.'],
    ['an effect preset', { kind: 'effect', name: 'Wide', of: 'Chorus', missing: [] }, 'Added “Wide” to presets for Chorus.'],
    [
      'missing plug-ins',
      { kind: 'chain', name: 'Lead', of: '', missing: ['Fuzz One', 'Spring'] },
      'Added “Lead” to your chain presets. Missing plugins: Fuzz One, Spring. Their settings are retained in the preset.',
    ],
  ])('%s', (_name, preset, text) => {
    expect(presetImportedText(preset)).toBe(text);
  });

  it('shows the start-up preset, events and errors in order, each dismissed alone', async () => {
    const fake = new FakeShell().command('startup_preset', () => ({ kind: 'chain', name: 'Start', of: '', missing: [] }));
    const main = fake.openWindow('main');
    let changed = 0;
    window.addEventListener('tunvale-preset-library-changed', () => changed++);
    const view = await render(<PresetNotices shell={main} />);
    await flush();
    fake.backEndEmit('preset-import-error', 'The file is not a preset.');
    fake.backEndEmit('preset-imported', { kind: 'effect', name: 'Later', of: 'Delay', missing: [] });
    await flush();
    const notices = [...view.container.querySelectorAll('.notice')];
    expect(notices.map((n) => [n.getAttribute('role'), n.querySelector('span')?.textContent])).toEqual([
      ['status', 'Added “Start” to your chain presets.'],
      ['alert', 'Could not import preset: The file is not a preset.'],
      ['status', 'Added “Later” to presets for Delay.'],
    ]);
    expect(changed).toBe(2);
    await act(async () => (notices[1]!.querySelector('button[aria-label="Dismiss preset notice"]') as HTMLButtonElement).click());
    expect(view.container.querySelectorAll('.notice')).toHaveLength(2);
    await view.unmount();
  });

  it('shows a refused start-up preset as an error notice and nothing for null', async () => {
    const refusing = new FakeShell().command('startup_preset', () => {
      throw new Refusal('That preset is damaged.');
    });
    const view = await render(<PresetNotices shell={refusing.openWindow('main')} />);
    await flush();
    expect(view.container.textContent).toContain('Could not import preset: That preset is damaged.');
    await view.unmount();

    const quiet = new FakeShell().command('startup_preset', () => null);
    const second = await render(<PresetNotices shell={quiet.openWindow('main')} />);
    await flush();
    expect(second.container.querySelector('.notice')).toBeNull();
    await second.unmount();
  });
});
