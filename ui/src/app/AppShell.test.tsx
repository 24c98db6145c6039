import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { ThemePicker } from '../theme/ThemePicker';
import { wholeTheme } from '../theme/testing/themes';
import { AppShell } from './AppShell';
import { navigate, sendFeedback, takePendingForum } from './destinations';

beforeEach(() => localStorage.clear());
afterEach(() => document.body.replaceChildren());

async function shellView() {
  const fake = new FakeShell().command('send_queued_feedback', () => ({ sent: [], queued: 0, refused: 0, message: '' })).command('startup_preset', () => null);
  const main = fake.openWindow('main');
  const studioActive: boolean[] = [];
  const view = await render(
    <AppShell
      shell={main}
      studio={(active) => {
        studioActive.push(active);
        return <div className="studio-probe" />;
      }}
      section={(d) => <div className="section-probe">{d}</div>}
      accountStrip={<div className="account-probe" />}
    />,
  );
  await flush();
  return { fake, view, studioActive };
}

const current = (root: HTMLElement) => root.querySelector('[aria-current="page"]')?.textContent;

describe('app shell', () => {
  it('shows the destinations with Studio current and calls send_queued_feedback once', async () => {
    const { fake, view } = await shellView();
    const names = [...view.container.querySelectorAll('.destination')].map((b) => b.textContent);
    expect(names).toEqual(['Studio', 'Library', 'Artists', 'Community']);
    expect(current(view.container)).toBe('Studio');
    expect(view.container.querySelector('.destination-word')?.textContent).toBe('TUNVALE');
    expect(fake.callsOf('send_queued_feedback', 'command')).toHaveLength(1);
    await view.unmount();
  });

  it('puts the chosen theme on the window at start', async () => {
    const fake = new FakeShell()
      .command('send_queued_feedback', () => ({ sent: [], queued: 0, refused: 0, message: '' }))
      .command('startup_preset', () => null)
      .command('theme_current', () => wholeTheme({ id: 'midnight', name: 'Midnight', dark: true, colors: { editor: '#0f1420' } }));
    const view = await render(<AppShell shell={fake.openWindow('main')} studio={() => null} section={() => null} />);
    await flush();
    const root = document.documentElement;
    expect([root.getAttribute('data-theme'), root.style.getPropertyValue('--editor')]).toEqual(['midnight', '#0f1420']);
    expect(fake.callsOf('theme_current', 'command')).toHaveLength(1);
    await view.unmount();
    root.removeAttribute('data-theme');
    root.removeAttribute('style');
  });

  it('hands the theme picker\'s name of the current theme to the studio', async () => {
    const fake = new FakeShell()
      .command('send_queued_feedback', () => ({ sent: [], queued: 0, refused: 0, message: '' }))
      .command('startup_preset', () => null)
      .command('theme_current', () => wholeTheme({ id: 'midnight', name: 'Midnight', colors: {} }));
    const shell = fake.openWindow('main');
    const names: Array<string | null> = [];
    const view = await render(
      <AppShell
        shell={shell}
        studio={(_active, name) => {
          names.push(name);
          return null;
        }}
        section={() => null}
        themePicker={(onName) => <ThemePicker shell={shell} onName={onName} />}
      />,
    );
    await flush(200);
    expect(view.container.querySelector('.destination-bar .theme-picker select')).not.toBeNull();
    expect(names[0]).toBeNull();
    expect(names.at(-1)).toBe('Midnight');
    await view.unmount();
    document.documentElement.removeAttribute('data-theme');
    document.documentElement.removeAttribute('style');
  });

  it('navigates by the page event, mounts a destination once and keeps Studio mounted but hidden', async () => {
    const { view, studioActive } = await shellView();
    await act(async () => navigate('Library'));
    expect(current(view.container)).toBe('Library');
    const studio = view.container.querySelector('.studio-shell') as HTMLElement;
    expect([studio.hidden, studio.hasAttribute('inert')]).toEqual([true, true]);
    expect(studioActive.at(-1)).toBe(false);
    expect(view.container.querySelector('.account-probe')).not.toBeNull();
    await act(async () => navigate('Studio'));
    await act(async () => window.dispatchEvent(new CustomEvent('tunvale-navigate', { detail: 'Elsewhere' })));
    expect(current(view.container)).toBe('Studio');
    // The strip stays mounted once a Hub destination was shown, hidden over the Studio.
    const strip = view.container.querySelector('.account-probe');
    expect(strip).not.toBeNull();
    expect((strip?.parentElement as HTMLElement).hidden).toBe(true);
    const library = view.container.querySelector('.hub-shell[data-destination="library"]') as HTMLElement;
    expect([library.hidden, library.textContent]).toEqual([true, 'Library']);
    await view.unmount();
  });

  it('Ask switches to Studio and fires tunvale-ask', async () => {
    const { view } = await shellView();
    await act(async () => navigate('Artists'));
    let asked = 0;
    const onAsk = () => asked++;
    window.addEventListener('tunvale-ask', onAsk);
    const ask = view.container.querySelector('.ask-button') as HTMLButtonElement;
    expect(ask.title).toBe('Ask how to do something in Tunvale (answered from the Help, on this computer)');
    await act(async () => ask.click());
    window.removeEventListener('tunvale-ask', onAsk);
    expect([current(view.container), asked]).toEqual(['Studio', 1]);
    await view.unmount();
  });

  it('Send feedback opens the help forum in Community once', async () => {
    const { view } = await shellView();
    const forums: unknown[] = [];
    const onForum = (e: Event) => forums.push((e as CustomEvent).detail);
    window.addEventListener('tunvale-hub-forum', onForum);
    await act(async () => sendFeedback());
    window.removeEventListener('tunvale-hub-forum', onForum);
    expect(current(view.container)).toBe('Community');
    expect(forums).toEqual([{ id: 'help', title: 'Help and bug reports' }]);
    expect(takePendingForum()).toEqual({ id: 'help', title: 'Help and bug reports' });
    expect(takePendingForum()).toBeNull();
    await view.unmount();
  });
});
