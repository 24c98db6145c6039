import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { song as makeSong } from '../tab/testing/songs';
import { flush, render, type Rendered } from '../testing/render';
import { exportMusicXml, KEY_DELAY_MS, openShareDialogs, safeTitle, savedText, ShareDialogHost, SongKey, splitTags } from './exports';
import { packageMeta } from '../testing/replies';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
});

const dialogs = (fake: FakeShell, op: string) => fake.calls.filter((c) => c.kind === 'shell' && c.name === op).map((c) => c.args);

describe('the safe title', () => {
  it.each([
    ['Rock/Pop: Live?', 'Rock_Pop_ Live_'],
    ['AC/DC: Live', 'AC_DC_ Live'],
    ['a\\b*c"d<e>f|g', 'a_b_c_d_e_f_g'],
    ['  ', 'Untitled'],
    ['Plain', 'Plain'],
  ])('%s becomes %s', (title, safe) => {
    expect(safeTitle({ title, path: '' })).toBe(safe);
  });
});

describe('the MusicXML export', () => {
  it('suggests the safe title, exports to the chosen path and lists what was not carried over', async () => {
    const fake = new FakeShell();
    fake.command('export_musicxml', () => ['Audio tracks', 'Automation']);
    fake.answerDialogs('/out/AC_DC_ Live.musicxml');
    await exportMusicXml(fake.openWindow('main'), { title: 'AC/DC: Live', path: '' });
    expect(dialogs(fake, 'dialog.save')[0]).toMatchObject({ defaultPath: 'AC_DC_ Live.musicxml', filters: [{ name: 'MusicXML score', extensions: ['musicxml'] }] });
    expect(fake.callsOf('export_musicxml', 'command')[0]!.args).toEqual({ path: '/out/AC_DC_ Live.musicxml' });
    expect(dialogs(fake, 'dialog.message')[0]).toMatchObject({ title: 'Export MusicXML', message: 'Saved /out/AC_DC_ Live.musicxml.\n\nNot carried over:\n• Audio tracks\n• Automation' });
  });

  it('does nothing when the save dialog is cancelled, and passes a refusal on', async () => {
    const fake = new FakeShell();
    fake.command('export_musicxml', () => {
      throw new Refusal('The folder is read-only.');
    });
    fake.answerDialogs(null);
    await exportMusicXml(fake.openWindow('main'), { title: 'x', path: '' });
    expect(fake.callsOf('export_musicxml', 'command')).toHaveLength(0);
    fake.answerDialogs('/x.musicxml');
    await expect(exportMusicXml(fake.openWindow('main'), { title: 'x', path: '' })).rejects.toBeTruthy();
    expect(savedText('/a.musicxml')).toBe('Saved /a.musicxml.');
  });
});

describe('the share package', () => {
  it('splits the tags at commas, dropping empty ones', () => {
    expect(splitTags(', rock,, blues,')).toEqual(['rock', 'blues']);
    expect(splitTags('')).toEqual([]);
  });

  async function open(reply: () => unknown) {
    const fake = new FakeShell();
    fake.command('share_package', reply);
    const errors: string[] = [];
    view = await render(<ShareDialogHost shell={fake.openWindow('main')} song={makeSong({ title: 'Rock/Pop: Live?' })} onError={(t) => errors.push(t)} />);
    act(() => openShareDialogs());
    const dialog = view.container.querySelector<HTMLElement>('.share-dialog')!;
    return { fake, errors, dialog };
  }

  const set = (el: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) =>
    act(() => {
      const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
    });

  it('sends the description, difficulty, tags and authorship, then says where it saved', async () => {
    const t = await open(() => packageMeta({ containsAi: true }));
    expect(t.dialog.querySelector('h2')!.textContent).toBe('Package this song');
    expect([...t.dialog.querySelectorAll('option')].map((o) => o.text)).toEqual(['Not rated', '1 (beginner)', '2', '3', '4', '5 (expert)']);
    set(t.dialog.querySelector('textarea')!, '  A song.  ');
    set(t.dialog.querySelector('select')!, '4');
    set(t.dialog.querySelector<HTMLInputElement>('input[type=text]')!, ', rock,, blues,');
    act(() => t.dialog.querySelector<HTMLInputElement>('input[type=checkbox]')!.click());
    t.fake.answerDialogs('/out/p.tnvpkg');
    const primary = t.dialog.querySelector<HTMLButtonElement>('button.primary')!;
    act(() => primary.click());
    await flush();
    expect(dialogs(t.fake, 'dialog.save')[0]).toMatchObject({ defaultPath: 'Rock_Pop_ Live_.tnvpkg', filters: [{ name: 'Tunvale share package', extensions: ['tnvpkg'] }] });
    expect(t.fake.callsOf('share_package', 'command')[0]!.args).toEqual({ dest: '/out/p.tnvpkg', info: { description: 'A song.', difficulty: 4, tags: ['rock', 'blues'], original: false }, audioFiles: [] });
    expect(dialogs(t.fake, 'dialog.message')[0]).toMatchObject({ title: 'Share package', message: 'Saved /out/p.tnvpkg.\n\nIt is marked AI-assisted.' });
    expect(view!.container.querySelector('.share-dialog')).toBeNull();
  });

  it('ignores a second press and keeps Escape from closing while packaging', async () => {
    let finish: (v: unknown) => void = () => {};
    const t = await open(() => new Promise((resolve) => (finish = resolve)));
    t.fake.answerDialogs('/out/p.tnvpkg', '/out/q.tnvpkg');
    const primary = t.dialog.querySelector<HTMLButtonElement>('button.primary')!;
    act(() => primary.click());
    await flush();
    expect(primary.textContent).toBe('Packaging…');
    expect(primary.disabled).toBe(true);
    act(() => primary.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    act(() => void t.dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(view!.container.querySelector('.share-dialog')).not.toBeNull();
    finish(packageMeta({ containsAi: false }));
    await flush();
    expect(t.fake.callsOf('share_package', 'command')).toHaveLength(1);
    expect(dialogs(t.fake, 'dialog.message')[0]!.message).toBe('Saved /out/p.tnvpkg.');
  });

  it('stays open with its fields when packaging fails, and Escape closes it', async () => {
    const t = await open(() => {
      throw new Refusal('Could not write the package.');
    });
    t.fake.answerDialogs('/out/p.tnvpkg');
    act(() => t.dialog.querySelector<HTMLButtonElement>('button.primary')!.click());
    await flush();
    expect(t.errors).toEqual(['Could not write the package.']);
    act(() => void t.dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(view!.container.querySelector('.share-dialog')).toBeNull();
  });
});

describe('the song key', () => {
  const estimate = (key: string, confidence: number) => ({ key, tonic: 9, minor: true, confidence, alternatives: ['C major', 'E minor', 'D minor'], scales: [{ name: 'A minor pentatonic', notes: ['A', 'C', 'D', 'E', 'G'] }] });

  async function keyView(answer: (n: number) => unknown) {
    vi.useFakeTimers();
    const fake = new FakeShell();
    let n = 0;
    fake.command('song_key', () => answer(++n));
    const shell = fake.openWindow('main');
    return { fake, asked: () => fake.callsOf('song_key', 'command').length, shell };
  }

  const wait = async (ms: number) => {
    await act(async () => {
      vi.advanceTimersByTime(ms);
    });
    await act(async () => {
      await settle(40);
    });
  };

  it('asks 400 ms after the last change and shows the key, unsure below 0.1', async () => {
    const t = await keyView(() => estimate('A minor', 0.05));
    const { Rerender } = await import('../testing/rerender');
    view = await render(<Rerender initial={{ path: '/a.kve', docId: 1, revision: 1 }} make={(p) => <SongKey shell={t.shell} {...p} />} />);
    await wait(KEY_DELAY_MS - 10);
    expect(t.asked()).toBe(0);
    act(() => Rerender.set({ path: '/a.kve', docId: 1, revision: 2 }));
    await wait(KEY_DELAY_MS - 10);
    expect(t.asked()).toBe(0);
    await wait(20);
    expect(t.asked()).toBe(1);
    const button = view.container.querySelector<HTMLButtonElement>('button.song-key')!;
    expect(button.textContent).toBe('A minor? KEY');
    expect(button.title).toBe('Scales that suit this key');
    act(() => button.click());
    const popover = view.container.querySelector('[role=dialog]')!;
    expect(popover.getAttribute('aria-label')).toBe('Scales for this key');
    expect(popover.textContent).toContain('SCALES TO PLAY OVER A MINOR');
    expect(popover.textContent).toContain('A minor pentatonic A · C · D · E · G');
    expect(popover.textContent).toContain('IT COULD ALSO BE');
    expect(popover.textContent).toContain('C major · E minor · D minor');
  });

  it('drops the reply for a song that was replaced, and shows a failure as a dash', async () => {
    let release: (v: unknown) => void = () => {};
    const t = await keyView((n) => (n === 1 ? new Promise((r) => (release = r)) : Promise.reject(new Refusal('The song has no notes to tell its key from.'))));
    const { Rerender } = await import('../testing/rerender');
    view = await render(<Rerender initial={{ path: '/a.kve', docId: 1, revision: 1 }} make={(p) => <SongKey shell={t.shell} {...p} />} />);
    await wait(KEY_DELAY_MS);
    expect(t.asked()).toBe(1);
    act(() => Rerender.set({ path: '/b.kve', docId: 1, revision: 1 }));
    release(estimate('E major', 0.8));
    await wait(0);
    expect(view.container.querySelector('.song-key')).toBeNull();
    await wait(KEY_DELAY_MS);
    const failed = view.container.querySelector<HTMLElement>('.song-key')!;
    expect(failed.textContent).toBe('— KEY');
    expect(failed.title).toBe('The song has no notes to tell its key from.');
  });

  it('reads a sure key with its next likely keys', async () => {
    const t = await keyView(() => estimate('E major', 0.6));
    view = await render(<SongKey shell={t.shell} path="/a.kve" docId={1} revision={1} />);
    await wait(KEY_DELAY_MS);
    const button = view.container.querySelector<HTMLButtonElement>('button.song-key')!;
    expect(button.textContent).toBe('E major KEY');
    act(() => button.click());
    expect(view.container.querySelector('[role=dialog]')!.textContent).toContain('NEXT LIKELY KEYS');
  });
});
