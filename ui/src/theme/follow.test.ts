import { afterEach, describe, expect, it, vi } from 'vitest';
import { CHANNEL, follow, send } from '../shell/channel';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { announceThemeChanges, followMainTheme } from './follow';
import { wholeTheme } from './testing/themes';

const root = document.documentElement;

afterEach(() => {
  vi.useRealTimers();
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
});

describe('theme across windows', () => {
  it('the score window applies the current theme at start and after every announcement', async () => {
    let current = wholeTheme({ id: 'midnight', name: 'Midnight', dark: true, colors: { accent: '#123456' } });
    const fake = new FakeShell().command('theme_current', () => current);
    const main = fake.openWindow('main');
    const score = fake.openWindow('arrangement');
    const themed: unknown[] = [];
    const onTheme = (e: Event) => themed.push((e as CustomEvent).detail);
    window.addEventListener('ortle-theme', onTheme);
    const stop = followMainTheme(score);
    await settle();
    expect(root.dataset.theme).toBe('midnight');
    current = wholeTheme({ id: 'studio-light', name: 'Studio Light', dark: false, colors: { accent: '#0000ff' } });
    send(main, CHANNEL.theme, 'studio-light');
    await settle(40);
    expect([root.dataset.theme, root.style.getPropertyValue('--accent'), root.style.getPropertyValue('color-scheme')]).toEqual(['studio-light', '#0000ff', 'light']);
    expect(themed).toEqual([{ id: 'midnight', name: 'Midnight' }, { id: 'studio-light', name: 'Studio Light' }]);
    window.removeEventListener('ortle-theme', onTheme);
    stop();
  });

  it('a failed fetch changes nothing', async () => {
    const fake = new FakeShell().command('theme_current', () => {
      throw new Refusal('Command theme_current not found');
    });
    root.setAttribute('data-theme', 'walnut-brass');
    const stop = followMainTheme(fake.openWindow('mixer'));
    await settle();
    expect(root.dataset.theme).toBe('walnut-brass');
    stop();
  });

  it('the main window announces 150 ms after the last change of its root theme or style', async () => {
    vi.useFakeTimers();
    const fake = new FakeShell();
    const main = fake.openWindow('main');
    const mixer = fake.openWindow('mixer');
    const heard: unknown[] = [];
    await follow(mixer, CHANNEL.theme, (data) => heard.push(data));
    const stop = announceThemeChanges(main);
    root.setAttribute('data-theme', 'synthwave');
    await vi.advanceTimersByTimeAsync(100);
    root.style.setProperty('--accent', '#6ee7f2');
    await vi.advanceTimersByTimeAsync(149);
    expect(heard).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(heard).toEqual(['synthwave']);
    root.removeAttribute('data-theme');
    await vi.advanceTimersByTimeAsync(150);
    expect(heard).toEqual(['synthwave', null]);
    stop();
  });
});
