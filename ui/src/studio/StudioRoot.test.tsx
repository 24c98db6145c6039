import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { documentView } from '../document/testing/documents';
import type { DocumentView } from '../document/types';
import type { StudioRole } from '../document/flows';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { studioTestPage } from './testing/studioPage';
import { StudioView } from './StudioView';
import { settingsReply } from '../transport/testing';
import { audioStatus } from '../testing/audioStatus';

const mounted: Rendered[] = [];

studioTestPage(mounted, { rect: false, restoreMocks: true });

/** A window of the studio with a song; the transport, audio and arrangement commands are missing as in today's program. */
async function studio(role: StudioRole = 'main', fields: { transport?: boolean; dirty?: boolean } = {}) {
  const fake = new FakeShell();
  const s = song({ title: 'Blues', length: 64, tracks: [{ spaces: 64, openKeys: [40, 45, 50, 55, 59, 64] }] });
  const view: DocumentView = { song: s, status: { ...documentView().status, path: '/songs/blues.kve', docId: 1, dirty: fields.dirty ?? false } };
  fake
    .command('startup_path', () => '/songs/blues.kve')
    .command('open_document', () => view)
    .command('current_document', () => view)
    .command('recovery_list', () => [])
    .command('unfinished_takes', () => []);
  if (fields.transport) {
    let settings: Record<string, unknown> = { speed: 1, loop: null, metronome: false, countInBars: 0 };
    fake
      .command('transport_settings', (a) => settingsReply((settings = { ...settings, ...(a.settings as object) })))
      .command('audio_status', () => audioStatus({ ready: true, deviceName: 'Dummy', sampleRate: 48000 }))
      .command('transport_play', () => null)
      .command('transport_stop', () => null);
  }
  const shell = role === 'main' ? fake.openWindow('main') : fake.openWindow(role);
  const rendered = await render(<StudioView shell={shell} role={role} active />);
  mounted.push(rendered);
  await act(async () => settle(80));
  const $ = <T extends Element = HTMLElement>(q: string) => rendered.container.querySelector<T>(q) ?? (document.querySelector<T>(q) as T);
  const key = async (init: KeyboardEventInit, target: EventTarget = document.body) => {
    await act(async () => {
      target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
      await settle(40);
    });
  };
  const menu = async (title: string, label: string) => {
    await act(async () => {
      [...rendered.container.querySelectorAll<HTMLButtonElement>('.menu-button')].find((b) => b.textContent === title)!.click();
    });
    await act(async () => {
      const item = [...rendered.container.querySelectorAll<HTMLButtonElement>('.menu .menu-item')].find((b) => b.firstElementChild?.textContent?.replace(/^✓ /, '') === label);
      if (!item) throw new Error(`no item ${label}`);
      item.click();
      await settle(40);
    });
  };
  return { fake, view: rendered, $, key, menu };
}

describe('the studio root', () => {
  it('sets the window title and shows the title block', async () => {
    const { fake, $ } = await studio('main', { dirty: true });
    expect(fake.callsOf('window.set_title').at(-1)!.args).toEqual({ label: 'main', title: '• Blues - Tunvale' });
    expect($('.header-title').textContent).toBe('• Blues Unknown artist · 1 track · 4 bars · unsaved');
  });

  it('titles the mixer window and shows its head', async () => {
    const { fake, $ } = await studio('mixer');
    expect(fake.callsOf('window.set_title').at(-1)!.args).toMatchObject({ title: 'Mixer · Blues - Tunvale' });
    expect($('.mixer-head').textContent).toContain('Mixer');
    expect($('.studio-layout.mixer-only')).not.toBeNull();
  });

  it('shows a missing transport command as a notice and keeps the song on screen', async () => {
    const { $ } = await studio();
    expect($('.notice[role="alert"], .notice')?.textContent).toContain('Command transport_settings not found');
    expect($('.tab-scroll')).not.toBeNull();
    expect($('.transport .play').hasAttribute('disabled')).toBe(true);
  });

  it('hides the status bar from View > Status Bar', async () => {
    const { $, menu } = await studio();
    expect($('footer.status')).not.toBeNull();
    await menu('View', 'Status Bar');
    expect($('footer.status')).toBeNull();
  });

  it('opens a menu with Alt and its letter, but not in the mixer window', async () => {
    const main = await studio();
    await main.key({ key: 'f', altKey: true });
    expect(main.$('.menu[aria-label="File"]')).not.toBeNull();
    await main.view.unmount();
    mounted.length = 0;
    const mixer = await studio('mixer');
    await mixer.key({ key: 'f', altKey: true });
    expect(mixer.$('.menu[aria-label="File"]')).toBeNull();
  });

  it('turns the metronome on from the Playback menu', async () => {
    const { fake, menu } = await studio('main', { transport: true });
    await menu('Playback', 'Metronome');
    expect(fake.callsOf('transport_settings', 'command').at(-1)!.args).toEqual({ settings: { metronome: true } });
  });

  it('plays from the cursor with ▶ once the audio is ready', async () => {
    const { fake, $ } = await studio('main', { transport: true });
    await act(async () => {
      $<HTMLButtonElement>('.transport .play').click();
      await settle(40);
    });
    expect(fake.callsOf('transport_play', 'command').map((c) => c.args)).toEqual([{ fromSpace: 0, tracks: null }]);
  });

  it('tells the time at the cursor in the native message dialog', async () => {
    const { fake, menu } = await studio();
    await menu('Tools', 'Time at Cursor');
    expect(fake.callsOf('dialog.message').at(-1)!.args).toMatchObject({ title: 'Time at Cursor', message: '00:00.000', buttons: 'ok' });
  });

  it('goes to bar 1 for 0 and to the last bar above the count', async () => {
    const { $, menu } = await studio();
    for (const [typed, space] of [
      ['0', 0],
      ['99', 48],
    ] as const) {
      await menu('Edit', 'Go to bar…');
      const field = $<HTMLInputElement>('.go-to-bar input');
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, typed);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await act(async () => {
        $<HTMLFormElement>('.go-to-bar').requestSubmit();
        await settle();
      });
      expect($('footer.status').textContent).toContain(`Bar ${space / 16 + 1}`);
    }
  });

  it('opens Practice mode with its key in the main window and closes it with Escape', async () => {
    const { $, key } = await studio('main', { transport: true });
    await key({ key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true });
    expect($('.practice-mode')).not.toBeNull();
    expect([...document.querySelectorAll('.practice-figure strong')].map((e) => e.textContent)).toEqual(['1', 'Bars 1-4', 'Off', '100%', 'Off']);
    await key({ key: 'Escape' }, $('.practice-mode'));
    expect($('.practice-mode')).toBeNull();
  });

  it('opens the shortcut list from Help', async () => {
    const { $, menu } = await studio();
    await menu('Help', 'Keyboard shortcuts…');
    expect($('.scrim')).not.toBeNull();
  });

  it('takes the keys again as soon as a dialog closes', async () => {
    const { $, menu, key } = await studio('main', { transport: true });
    await menu('Help', 'Keyboard shortcuts…');
    await key({ key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true });
    expect($('.practice-mode')).toBeNull();
    await key({ key: 'Escape' });
    expect($('.scrim')).toBeNull();
    await key({ key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true });
    expect($('.practice-mode')).not.toBeNull();
  });
});
