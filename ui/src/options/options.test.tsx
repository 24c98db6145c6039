import fc from 'fast-check';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { RecordingContext } from '../tab/testing/recordingContext';
import { flush, render } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { wholeTheme } from '../theme/testing/themes';
import { drawFontPreview, PREVIEW_FALLBACK, previewColours, previewLabel } from './fontPreview';
import { FONT_REFUSAL, OptionsDialog, VOLUME_REFUSAL } from './OptionsDialog';
import { DEFAULT_OPTIONS, defaultOptions, FONT_FAMILIES, inDefaultFolder, METRONOME_SOUNDS, normaliseOptions, OPTIONS_KEY, OptionsStore, readOptions, SLOW_DOWN_QUALITIES, typedVolume } from './store';
import { checkDue, DAY_MS, quietUpdateCheck, shownWarnings, UPDATE_CHECKED_KEY } from './updates';
import { PlaybackWarnings, UpdateNotice, UpdatePanel } from './UpdateViews';

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe('the options store', () => {
  it.each([
    ['a family outside the list with size 30', { normalFont: { family: 'Comic Sans', size: 30 } }, { normalFont: { family: 'Consolas', size: 13 } }],
    ['a family on the list with size 30', { smallFont: { family: 'Arial', size: 30 } }, { smallFont: { family: 'Consolas', size: 10 } }],
    ['a size that is not whole', { normalFont: { family: 'Arial', size: 12.5 } }, { normalFont: { family: 'Consolas', size: 13 } }],
    ['a good font', { normalFont: { family: 'Tahoma', size: 8 }, smallFont: { family: 'Courier New', size: 20 } }, { normalFont: { family: 'Tahoma', size: 8 }, smallFont: { family: 'Courier New', size: 20 } }],
    ['an unknown sound', { metronomeSound: 'cowbell' }, { metronomeSound: 'beep' }],
    ['a known sound and quality', { metronomeSound: 'woodblock', slowDownQuality: 'best' }, { metronomeSound: 'woodblock', slowDownQuality: 'best' }],
    ['flags of another type', { scrollByBar: 'no', movingBar: 1, transparentNumbers: true }, { scrollByBar: true, movingBar: false, transparentNumbers: true }],
  ])('reads %s field by field', (_name, stored, expected) => {
    expect(normaliseOptions({ ...stored, defaultFolder: '/x' })).toEqual({ ...defaultOptions(), defaultFolder: '/x', ...expected });
  });

  it('gives the defaults for unreadable text and survives storage that fails', () => {
    expect(readOptions('{nope')).toEqual(DEFAULT_OPTIONS);
    expect(readOptions('[1]')).toEqual(DEFAULT_OPTIONS);
    const storage = new MemoryStorage();
    storage.failReads = true;
    const failing = new OptionsStore(storage);
    expect(failing.current).toEqual(DEFAULT_OPTIONS);
    storage.failWrites = true;
    failing.set({ ...defaultOptions(), movingBar: true });
    expect(failing.current.movingBar).toBe(true);
  });

  it('writes every change and reads it back on the next page', () => {
    const storage = new MemoryStorage();
    const first = new OptionsStore(storage);
    first.set({ ...defaultOptions(), metronomeSound: 'sideStick', normalFont: { family: 'Arial', size: 16 } });
    const next = new OptionsStore(storage);
    expect(next.current.metronomeSound).toBe('sideStick');
    expect(next.current.normalFont).toEqual({ family: 'Arial', size: 16 });
    expect(JSON.parse(storage.getItem(OPTIONS_KEY)!).metronomeSound).toBe('sideStick');
  });

  it.each([
    ['/home/u/Songs/', 'a.kve', '/home/u/Songs/a.kve'],
    ['  /home/u/Songs//  ', 'a.kve', '/home/u/Songs/a.kve'],
    ['/home/u/Songs\\', 'a.kve', '/home/u/Songs/a.kve'],
    ['', 'a.kve', 'a.kve'],
    ['   ', 'a.kve', 'a.kve'],
    ['/', 'a.kve', '/a.kve'],
  ])('places %j + %j as %j', (folder, name, path) => {
    expect(inDefaultFolder({ defaultFolder: folder }, name)).toBe(path);
  });

  it('takes metronome volumes 0 to 127 only', () => {
    expect([typedVolume('0'), typedVolume('127'), typedVolume('128'), typedVolume('-1'), typedVolume('6.5'), typedVolume('')]).toEqual([0, 127, null, null, null, null]);
  });

  it('never throws on arbitrary JSON and gives values in range', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.record({ normalFont: fc.jsonValue(), smallFont: fc.jsonValue(), metronomeSound: fc.jsonValue(), slowDownQuality: fc.jsonValue() }, { requiredKeys: [] }), (any, shaped) => {
        for (const value of [any, shaped]) {
          const o = readOptions(JSON.stringify(value));
          for (const f of [o.normalFont, o.smallFont]) {
            expect((FONT_FAMILIES as readonly string[]).includes(f.family)).toBe(true);
            expect(Number.isInteger(f.size) && f.size >= 8 && f.size <= 20).toBe(true);
          }
          expect(METRONOME_SOUNDS.some((s) => s.id === o.metronomeSound)).toBe(true);
          expect(SLOW_DOWN_QUALITIES.some((s) => s.id === o.slowDownQuality)).toBe(true);
          expect(typeof o.defaultFolder).toBe('string');
        }
      }),
    );
  });
});

describe('the update checks', () => {
  const now = 1_800_000_000_000;
  const hours = (h: number) => String(now - h * 60 * 60 * 1000);

  it.each([
    ['23 hours ago', hours(23), false],
    ['25 hours ago', hours(25), true],
    ['in the future', String(now + DAY_MS), true],
    ['never', null, true],
    ['unreadable', 'soon', true],
  ])('a last check %s: due %s', (_name, stored, due) => {
    expect(checkDue(stored, now)).toBe(due);
  });

  function updates(reply: unknown) {
    const fake = new FakeShell();
    fake.command('update_check', () => reply);
    fake.command('update_download', () => '/tmp/Updates/tunvale-2.0.run');
    return fake;
  }

  it('stores the time only when updates are set up, downloads a newer version, and is silent on failure', async () => {
    const storage = new MemoryStorage();
    const off = updates({ configured: false, current: '1.0', available: null });
    expect(await quietUpdateCheck(off.openWindow('main'), storage, now)).toBeNull();
    expect(storage.getItem(UPDATE_CHECKED_KEY)).toBeNull();

    const on = updates({ configured: true, current: '1.0', available: { version: '2.0', pubDate: '', notes: '' } });
    expect(await quietUpdateCheck(on.openWindow('main'), storage, now)).toEqual({ version: '2.0', path: '/tmp/Updates/tunvale-2.0.run' });
    expect(storage.getItem(UPDATE_CHECKED_KEY)).toBe(String(now));
    // Within the day nothing is asked.
    expect(await quietUpdateCheck(on.openWindow('other'), storage, now + 1000)).toBeNull();
    expect(on.callsOf('update_check', 'command')).toHaveLength(1);

    const failing = new FakeShell().command('update_check', () => {
      throw new Refusal('network down');
    });
    expect(await quietUpdateCheck(failing.openWindow('main'), new MemoryStorage(), now)).toBeNull();
  });

  it('the notice waits 20 s and for the recording to end, then offers the install; Later hides it', async () => {
    vi.useFakeTimers();
    const fake = updates({ configured: true, current: '1.0', available: { version: '2.0', pubDate: '', notes: '' } });
    fake.command('update_install', () => null);
    const sh = fake.openWindow('main');
    const storage = new MemoryStorage();
    const view = await render(<UpdateNotice shell={sh} storage={storage} recording={true} hidden={false} now={() => now} />);
    await act(async () => {
      vi.advanceTimersByTime(20000);
    });
    await flush();
    expect(fake.callsOf('update_check', 'command')).toHaveLength(0);
    await view.unmount();
    const again = await render(<UpdateNotice shell={sh} storage={storage} recording={false} hidden={false} now={() => now} />);
    await act(async () => {
      vi.advanceTimersByTime(19999);
    });
    expect(fake.callsOf('update_check', 'command')).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    await flush();
    expect(again.container.textContent).toContain('Tunvale 2.0 is ready to install.');
    const later = [...again.container.querySelectorAll('button')].find((b) => b.textContent === 'Later')!;
    await act(async () => later.click());
    expect(again.container.textContent).toBe('');
    await again.unmount();
  });

  it.each([
    ['not set up', { configured: false, current: '1.0', available: null }, "Updates aren't set up yet."],
    ['the latest', { configured: true, current: '1.4.2', available: null }, 'Tunvale 1.4.2 is the latest version.'],
    ['a newer one', { configured: true, current: '1.0', available: { version: '2.0', pubDate: '2027-01-02', notes: '' } }, 'Version 2.0 available · Installed 1.0Published 2027-01-02No release notes provided.'],
  ])('the panel shows %s', async (_name, reply, text) => {
    const fake = updates(reply);
    const view = await render(<UpdatePanel shell={fake.openWindow('main')} onClose={() => {}} />);
    await flush();
    expect(view.container.querySelector('[aria-label="Update details"]')!.textContent).toContain(text);
    await view.unmount();
  });

  it('the panel refuses a download without a path', async () => {
    const fake = updates({ configured: true, current: '1.0', available: { version: '2.0', pubDate: '', notes: 'Faster.' } });
    fake.command('update_download', () => '');
    const view = await render(<UpdatePanel shell={fake.openWindow('main')} onClose={() => {}} />);
    await flush();
    const download = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Download update')!;
    await act(async () => download.click());
    await flush();
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe('No installer was returned. Please try downloading again.');
    await view.unmount();
  });
});

describe('the playback warnings', () => {
  it.each([
    ['two equal warnings show once, without the disclosure', ['Device lost', 'Device lost', '  '], 'Playback needs attention: Device lost', false],
    ['two different ones add the disclosure', ['Device lost', '', 'Buffer too small'], 'Playback needs attention: Device lostAll playback warnings (2)Device lostBuffer too small', true],
  ])('%s', async (_name, warnings, text, disclosure) => {
    const view = await render(<PlaybackWarnings warnings={warnings} />);
    expect(view.container.textContent).toBe(text);
    expect(view.container.querySelector('details') !== null).toBe(disclosure);
    await view.unmount();
  });

  it('blank warnings show nothing', () => {
    expect(shownWarnings(['', ' '])).toEqual([]);
  });
});

describe('the font preview', () => {
  it('draws the strings, the numbers on boxes and the small letters at the device pixel ratio', () => {
    const ctx = new RecordingContext();
    const colours = { editor: '#fff', bar: '#222', ink: '#333', accent: '#f0f' };
    drawFontPreview(ctx as never, { width: 400, dpr: 2, normal: { family: 'Arial', size: 16 }, small: { family: 'Consolas', size: 9 }, colours });
    const calls = ctx.calls;
    expect(calls[0]).toMatchObject({ op: 'setTransform', args: [2, 0, 0, 2, 0, 0] });
    const texts = calls.filter((c) => c.op === 'fillText');
    expect(texts.map((t) => [t.text, t.args[0], t.args[1], t.fillStyle])).toEqual([
      ['Verse', 14, 12, '#333'],
      ['12', 24, 28, '#333'],
      ['14', 70, 42, '#333'],
      ['12', 116, 56, '#333'],
      ['10', 162, 28, '#333'],
      ['7', 208, 42, '#333'],
      ['h', 20, 78, '#f0f'],
      ['p', 66, 78, '#f0f'],
      ['b', 112, 78, '#f0f'],
      ['~', 158, 78, '#f0f'],
      ['PM', 204, 78, '#f0f'],
    ]);
    expect(texts[0]!.font).toContain('15px');
    expect(texts[1]!.font).toMatch(/^16px .*Arial.*sans-serif/);
    expect(texts[6]!.font).toMatch(/^9px .*Consolas.*monospace/);
    // Each number sits on a box of the editor colour drawn just before it.
    const boxes = calls.filter((c) => c.op === 'fillRect' && c.fillStyle === '#fff');
    expect(boxes).toHaveLength(6);
    const lines = calls.filter((c) => c.op === 'line');
    expect(lines.map((l) => l.args)).toEqual([
      [8, 28.5, 392, 28.5],
      [8, 42.5, 392, 42.5],
      [8, 56.5, 392, 56.5],
    ]);
    expect(lines.every((l) => l.strokeStyle === '#222')).toBe(true);
  });

  it('falls back for missing theme colours and names the fonts', () => {
    expect(previewColours({ getPropertyValue: (n: string) => (n === '--accent' ? ' #123456 ' : '') })).toEqual({ ...PREVIEW_FALLBACK, accent: '#123456' });
    expect(previewLabel({ family: 'Arial', size: 16 }, { family: 'Consolas', size: 10 })).toBe('Preview: numbers in Arial 16, effects in Consolas 10');
  });
});

describe('the Options dialog', () => {
  // jsdom draws nothing; the preview's drawing has its own test above.
  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  });
  afterEach(() => vi.restoreAllMocks());
  const setValue = async (el: HTMLInputElement | HTMLSelectElement, value: string) => {
    await act(async () => {
      const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
    });
  };
  const button = (c: HTMLElement, text: string) => [...c.querySelectorAll('button')].find((b) => b.textContent === text)!;
  const tab = (c: HTMLElement, name: string) => [...c.querySelectorAll('[role="tab"]')].find((b) => b.textContent === name) as HTMLElement;

  function themes() {
    const fake = new FakeShell();
    const current = wholeTheme({ id: 'midnight', name: 'Midnight', dark: true, colors: { accent: '#123456' } });
    fake.command('themes_list', () => [{ id: 'midnight', name: 'Midnight', dark: true, builtIn: true, vibe: false }]);
    fake.command('theme_tokens', () => [['accent', 'highlights']]);
    fake.command('theme_current', () => current);
    fake.command('theme_get', () => current);
    return fake;
  }

  it('refuses volume 128, takes 0, opens Fonts for a bad size, and hands on the typed sizes', async () => {
    const applied: unknown[] = [];
    const closed: string[] = [];
    const fake = themes();
    const view = await render(
      <OptionsDialog shell={fake.openWindow('main')} options={defaultOptions()} highlight={false} metronomeVolume={96} startTab="play" onApply={(...a) => applied.push(a)} onClose={() => closed.push('closed')} />,
    );
    await flush();
    const c = view.container;
    await setValue(c.querySelector<HTMLInputElement>('input[aria-label="Metronome volume"]')!, '128');
    await act(async () => button(c, 'OK').click());
    expect(c.querySelector('[role="alert"]')!.textContent).toBe(VOLUME_REFUSAL);
    await setValue(c.querySelector<HTMLInputElement>('input[aria-label="Metronome volume"]')!, '0');
    await setValue(c.querySelector<HTMLSelectElement>('select[aria-label="Metronome drum"]')!, 'woodblock');
    await act(async () => tab(c, 'Fonts').click());
    await setValue(c.querySelector<HTMLInputElement>('input[aria-label="Normal size"]')!, '30');
    // The preview keeps the last valid size.
    expect(c.querySelector('canvas')!.getAttribute('aria-label')).toBe('Preview: numbers in Consolas 13, effects in Consolas 10');
    await act(async () => tab(c, 'Misc').click());
    await act(async () => button(c, 'OK').click());
    expect(c.querySelector('[role="alert"]')!.textContent).toBe(FONT_REFUSAL);
    expect(tab(c, 'Fonts').getAttribute('aria-selected')).toBe('true');
    await setValue(c.querySelector<HTMLInputElement>('input[aria-label="Normal size"]')!, '16');
    await act(async () => button(c, 'OK').click());
    await flush();
    expect(applied).toHaveLength(1);
    const [options, highlight, volume] = applied[0] as [ReturnType<typeof defaultOptions>, boolean, number];
    expect([options.metronomeSound, options.normalFont.size, highlight, volume]).toEqual(['woodblock', 16, false, 0]);
    expect(closed).toEqual(['closed']);
    await view.unmount();
  });

  it('Restore defaults leaves the colour scheme alone; a failed colour commit opens Colours', async () => {
    const fake = themes();
    fake.command('theme_save', (args) => ({ theme: args.theme, warnings: [] }));
    fake.command('theme_set_current', () => {
      throw new Refusal('disk full');
    });
    const applied: unknown[] = [];
    const view = await render(<OptionsDialog shell={fake.openWindow('main')} options={{ ...defaultOptions(), movingBar: true }} highlight={false} metronomeVolume={50} onApply={(...a) => applied.push(a)} onClose={() => {}} />);
    await flush();
    const c = view.container;
    await act(async () => tab(c, 'Colours').click());
    fake.command('theme_get', () => wholeTheme({ id: 'synthwave-x', name: 'Other' }));
    fake.command('themes_list', () => [
      { id: 'midnight', name: 'Midnight', dark: true, builtIn: true, vibe: false },
      { id: 'other', name: 'Other', dark: true, builtIn: false, vibe: false },
    ]);
    await setValue(c.querySelector<HTMLSelectElement>('select[aria-label="Colour scheme"]')!, 'synthwave');
    await flush();
    await act(async () => button(c, 'Restore defaults').click());
    expect(document.documentElement.getAttribute('data-theme')).toBe('synthwave');
    await act(async () => button(c, 'OK').click());
    await flush();
    expect(c.querySelector('[role="alert"]')!.textContent).toBe('The colour scheme could not be kept: disk full');
    expect(tab(c, 'Colours').getAttribute('aria-selected')).toBe('true');
    expect(applied).toEqual([]);
    await view.unmount();
    // Closing without a commit puts back the scheme found at opening.
    expect(document.documentElement.getAttribute('data-theme')).toBe('midnight');
  });
});
