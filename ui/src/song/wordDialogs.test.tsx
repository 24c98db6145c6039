// The track effects, automation, export, lyrics, chord and lesson dialogs as the user meets them:
// what each sends, when it sends nothing, and the sentences it shows.

import { act, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectChange, fret, song } from '../tab/testing/songs';
import { flush, render, type Rendered } from '../testing/render';
import { inStore } from '../testing/store';
import { FakeShell } from '../shell/testing/fakeShell';
import { pluginParam } from '../testing/replies';
import { AutomationPointDialog, DrumKeysDialog, ExportMidiDialog, ExportTextDialog, TrackEffectsDialog } from './EffectDialogs';
import { ChordNameDialog, LessonLinksDialog, LyricsDialog, NameChordsDialog, TrackWordsText } from './WordDialogs';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(node: ReactNode) {
  view = await render(node);
  await flush();
  return view.container;
}

const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
const byLabel = (label: string) => document.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const checkbox = (text: string) => [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === text)!.querySelector('input') as HTMLInputElement;

async function type(input: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) {
  await act(async () => {
    const proto = Object.getPrototypeOf(input) as object;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

async function click(el: HTMLElement) {
  await act(async () => el.click());
  await flush();
}

async function submit() {
  await act(async () => ($('form.song-dialog') as HTMLFormElement).requestSubmit());
  await flush();
}

const error = () => $('.dialog-error')?.textContent ?? '';

describe('Track Effects', () => {
  const withVolume = () => {
    const s = song({ tracks: [{ spaces: 32 }] });
    s.tracks[0]!.effects = [effectChange({ s: 4, letter: 'V', kind: 'volume', value: 80 })];
    return s;
  };

  it('opens the controllers tab with Pan ticked for a pan change', async () => {
    await show(<TrackEffectsDialog song={withVolume()} cursor={{ track: 0, s: 4, g: 0 }} apply={vi.fn()} close={vi.fn()} tab={null} check="pan" used={vi.fn()} />);
    expect($('[role="tab"][aria-selected="true"]')!.textContent).toBe('MIDI Controllers');
    expect(checkbox('Pan').checked).toBe(true);
    expect(byLabel('Pan value').disabled).toBe(false);
    expect(byLabel('Reverb value').disabled).toBe(true);
    expect($('.eyebrow')!.textContent).toBe('TRACK 1 · SPACE 5');
  });

  it('removes an unticked volume change without setting anything, as one step', async () => {
    const apply = vi.fn(() => Promise.resolve());
    const used = vi.fn();
    const close = vi.fn();
    await show(<TrackEffectsDialog song={withVolume()} cursor={{ track: 0, s: 4, g: 0 }} apply={apply} close={close} tab={null} check={null} used={used} />);
    expect(checkbox('Volume').checked).toBe(true);
    await click(checkbox('Volume'));
    await submit();
    expect(apply).toHaveBeenCalledTimes(1);
    expect(apply).toHaveBeenCalledWith([{ op: 'removeTrackEffect', track: 0, space: 4, kind: 'volume' }]);
    expect(used).not.toHaveBeenCalled();
    expect(close).toHaveBeenCalled();
  });

  it('shows the first failing check and sends nothing', async () => {
    const apply = vi.fn(() => Promise.resolve());
    await show(<TrackEffectsDialog song={withVolume()} cursor={{ track: 0, s: 4, g: 0 }} apply={apply} close={vi.fn()} tab={null} check="tempo" used={vi.fn()} />);
    await type(byLabel('Tempo value'), '600');
    await submit();
    expect(error()).toBe('Tempo must be a whole number from 30 to 500.');
    expect(apply).not.toHaveBeenCalled();
  });

  it('switches tabs with its own keys, but not from a choice list', async () => {
    await show(<TrackEffectsDialog song={withVolume()} cursor={{ track: 0, s: 4, g: 0 }} apply={vi.fn()} close={vi.fn()} tab={null} check="instrument" used={vi.fn()} switchKeys={(e) => e.key === 'f'} />);
    await act(async () => byLabel('Instrument value').dispatchEvent(new KeyboardEvent('keydown', { key: 'f', bubbles: true })));
    expect($('[role="tab"][aria-selected="true"]')!.textContent).toBe('General');
    await act(async () => byLabel('Tempo value').dispatchEvent(new KeyboardEvent('keydown', { key: 'f', bubbles: true })));
    expect($('[role="tab"][aria-selected="true"]')!.textContent).toBe('MIDI Controllers');
  });
});

describe('Effect Automation', () => {
  it('offers 300 of a plug-in’s 1000 parameters and checks the value', async () => {
    const s = song({ tracks: [{ spaces: 16 }] });
    const command = vi.fn((name: string) => {
      if (name === 'plugin_params') return Promise.resolve(Array.from({ length: 1000 }, (_, i) => pluginParam({ id: i, title: `P${i}`, value: 0.5 })));
      return Promise.resolve(null);
    });
    // The track's effects and the catalogue are read through the window's store.
    const fake = new FakeShell()
      .command('project_settings', () => ({ tracks: [{ effects: [{ id: 'fx1', kind: 'plugin', plugin: { state: 'k1', name: 'Big Synth' } }] }] }))
      .command('effect_catalog', () => []);
    await show(inStore(<AutomationPointDialog song={s} cursor={{ track: 0, s: 2, g: 0 }} command={command} close={vi.fn()} />, fake.openWindow('main')));
    await flush();
    expect(command).toHaveBeenCalledWith('plugin_params', { key: 'k1' });
    expect(document.body.textContent).toContain('Showing 300 of 1000: type to find the rest.');
    expect(document.querySelectorAll('select')[1]!.querySelectorAll('option')).toHaveLength(300);
    expect(document.querySelector<HTMLInputElement>('input[type="search"]')!.placeholder).toBe('1000 parameters');
    const value = [...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith('Value'))!;
    expect(value.textContent).toContain("(0 to 1, the plugin's own range)");
    await type(value.querySelector('input')!, '2');
    await submit();
    expect(error()).toBe('P0 goes from 0 to 1.');
    await type(value.querySelector('input')!, '0.25');
    await submit();
    expect(command).toHaveBeenLastCalledWith('set_automation_point', { track: 0, space: 2, effect: 'fx1', param: '0', value: 0.25, ramp: false });
  });

  it('says so when the track has no effects', async () => {
    const fake = new FakeShell().command('project_settings', () => ({ tracks: [{ effects: [] }] })).command('effect_catalog', () => []);
    await show(inStore(<AutomationPointDialog song={song()} cursor={{ track: 0, s: 0, g: 0 }} command={vi.fn()} close={vi.fn()} />, fake.openWindow('main')));
    expect(document.body.textContent).toContain('This track has no effects to automate.');
  });
});

describe('the exports', () => {
  const shellFor = (path: string | null) => ({ saveDialog: vi.fn(() => Promise.resolve(path)), command: vi.fn(() => Promise.resolve(null as never)), tell: vi.fn(() => Promise.resolve()) });

  it('proposes the safe title, sends the ticked tracks in order and tells where it saved', async () => {
    const s = song({ title: 'Live: A/B', tracks: [{ name: 'Lead' }, { name: 'Rhythm' }, { name: 'Bass' }] });
    const shell = shellFor('/tmp/out.mid');
    const close = vi.fn();
    await show(<ExportMidiDialog song={s} shell={shell} close={close} />);
    await click(checkbox('2. Rhythm'));
    await submit();
    expect(shell.saveDialog).toHaveBeenCalledWith({ defaultPath: 'Live_ A_B.mid', filters: [{ name: 'MIDI file', extensions: ['mid'] }] });
    expect(shell.command).toHaveBeenCalledWith('export_midi', { path: '/tmp/out.mid', ignoreRepeats: false, tracks: [0, 2], includeMuted: true, includeBanks: false });
    expect(shell.tell).toHaveBeenCalledWith('Saved /tmp/out.mid.', { title: 'Export MIDI' });
    expect(close).toHaveBeenCalled();
  });

  it('refuses no tracks, ends a cancelled save quietly, and sends no page length without page breaks', async () => {
    const s = song({ title: 'Song', tracks: [{ name: 'Lead' }] });
    const cancelled = shellFor(null);
    await show(<ExportTextDialog song={s} shell={cancelled} close={vi.fn()} />);
    await click(checkbox('1. Lead'));
    await submit();
    expect(error()).toBe('Choose at least one track.');
    await click(checkbox('1. Lead'));
    expect(error()).toBe('');
    await type([...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith('Line width'))!.querySelector('input')!, '40');
    await submit();
    expect(cancelled.command).not.toHaveBeenCalled();
    expect(cancelled.tell).not.toHaveBeenCalled();
    expect(error()).toBe('');
    await view!.unmount();
    const shell = shellFor('/tmp/t.txt');
    await show(<ExportTextDialog song={s} shell={shell} close={vi.fn()} />);
    await submit();
    expect(shell.command).toHaveBeenCalledWith('export_text', { path: '/tmp/t.txt', options: { lineWidth: 76, breakAtBars: true, tracks: [0], linesPerPage: null } });
  });

  it('marks the drum keys the song uses', async () => {
    await show(<DrumKeysDialog used={new Set([36, 38])} onClose={vi.fn()} />);
    const rows = [...document.querySelectorAll('tbody tr')];
    expect(rows).toHaveLength(47);
    expect(rows[0]!.textContent).toBe('35Acoustic Bass Drum');
    expect(rows[46]!.textContent).toBe('81Open Triangle');
    expect(rows.filter((r) => r.textContent?.endsWith('●')).map((r) => r.firstElementChild!.textContent)).toEqual(['36', '38']);
    expect(document.body.textContent).toContain("Keys this song's drum tracks use are marked ●.");
  });
});

describe('the words dialogs', () => {
  const seven = () => song({ tracks: [{ spaces: 16, notes: [0, 2, 4, 6, 8, 10, 12].map((s) => fret(s, 0, 3)) }] });
  const projectWith = (fields: Record<string, unknown>) => ({ tracks: [fields] });

  it('places lyrics and warns when the track ran out of notes', async () => {
    const perform = vi.fn(() => Promise.resolve({ placed: 7 }));
    const warn = vi.fn();
    await show(<LyricsDialog song={seven()} cursor={{ track: 0, s: 0, g: 0 }} project={projectWith({})} perform={perform} warn={warn} close={vi.fn()} />);
    const text = byLabel('Lyrics text') as unknown as HTMLTextAreaElement;
    await type(text, 'one two three four five six se-ven eight nine');
    expect(byLabel('Lyrics count').textContent).toBe("10 syllables for 7 notes: 3 won't fit.");
    await act(async () => text.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true })));
    await flush();
    expect(perform).toHaveBeenCalledWith('set_lyrics_text', { track: 0, from: 0, text: 'one two three four five six se-ven eight nine' });
    expect(warn).toHaveBeenCalledWith('Lyrics', '7 of 10 syllables found a note; the track ran out of notes for the rest. Add notes (or bars) and place the lyrics again.');
  });

  it('refills the lyrics from the cursor until the user types', async () => {
    const lyrics = [
      { space: 0, text: 'hel-' },
      { space: 2, text: 'lo' },
      { space: 4, text: 'world' },
    ];
    await show(<LyricsDialog song={seven()} cursor={{ track: 0, s: 2, g: 0 }} project={projectWith({ lyrics })} perform={vi.fn()} warn={vi.fn()} close={vi.fn()} />);
    const text = byLabel('Lyrics text') as unknown as HTMLTextAreaElement;
    expect(text.value).toBe('hel-lo world');
    const radios = document.querySelectorAll<HTMLInputElement>('input[type="radio"]');
    await click(radios[1]!);
    expect(text.value).toBe('lo world');
    expect(byLabel('Lyrics count').textContent).toBe('2 syllables for 6 notes.');
    await type(text, 'mine');
    await click(radios[0]!);
    expect(text.value).toBe('mine');
  });

  it('closes Chord Name without a command when the symbol is unchanged, else sends the sorted list', async () => {
    const chords = [
      { space: 8, text: 'G' },
      { space: 2, text: 'Am' },
    ];
    const perform = vi.fn(() => Promise.resolve(null));
    const close = vi.fn();
    await show(<ChordNameDialog song={seven()} cursor={{ track: 0, s: 2, g: 0 }} project={projectWith({ chords })} perform={perform} warn={vi.fn()} close={close} />);
    const field = [...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith('Chord over'))!.querySelector('input')!;
    expect(field.value).toBe('Am');
    expect($('.eyebrow')!.textContent).toBe('TRACK 1 · BAR 1, SPACE 3');
    await submit();
    expect(perform).not.toHaveBeenCalled();
    expect(close).toHaveBeenCalledTimes(1);
    await type(field, 'A7');
    await submit();
    expect(perform).toHaveBeenCalledWith('set_chords', { track: 0, chords: [{ space: 2, text: 'A7' }, { space: 8, text: 'G' }] });
  });

  it('names the chords of a selection and says when none were named', async () => {
    const s = song({ tracks: [{ spaces: 64 }] });
    const perform = vi.fn(() => Promise.resolve({ added: 0 }));
    const tell = vi.fn();
    const chords = [
      { space: 3, text: 'C' },
      { space: 20, text: 'D' },
      { space: 40, text: 'E' },
    ];
    await show(<NameChordsDialog song={s} cursor={{ track: 0, s: 16, g: 0 }} project={projectWith({ chords })} perform={perform} warn={vi.fn()} tell={tell} selection={{ from: 16, to: 47 }} close={vi.fn()} />);
    expect(document.body.textContent).toContain('The selection (bar 2, space 17 to bar 3, space 48)');
    expect(button('Clear 2 chord symbols in the selection')).toBeTruthy();
    await submit();
    expect(perform).toHaveBeenCalledWith('name_chords', { track: 0, from: 16, to: 47 });
    expect(tell).toHaveBeenCalledWith('Name All Chords', "No chords named: the notes in bar 2, space 17 to bar 3, space 48 don't make chords Tunvale can name.");
  });
});

describe('Lesson Links', () => {
  const ID = 'dQw4w9WgXcQ';
  const sections = [{ from: 16, to: 32, name: 'Verse', firstBar: 2, lastBar: 2 }];

  it('closes without a command when nothing changed, and saves an added row as stored lessons', async () => {
    const rows = [{ url: `https://youtu.be/${ID}`, videoId: ID, title: 'Whole', space: null, at: 0 }];
    const perform = vi.fn(() => Promise.resolve(null));
    const close = vi.fn();
    await show(<LessonLinksDialog song={song({ tracks: [{ spaces: 64 }] })} rows={rows} sections={sections} perform={perform} close={close} />);
    await submit();
    expect(perform).not.toHaveBeenCalled();
    expect(close).toHaveBeenCalledTimes(1);
    const link = [...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith('YouTube link'))!.querySelector('input')!;
    await type(link, 'https://www.youtube.com/@channel');
    await click(button('Add link'));
    expect($('[aria-label="Link problem"]')!.textContent).toContain("That isn't a YouTube video link.");
    await type(link, `https://youtu.be/${ID}?si=x`);
    await type(byLabel('Lesson title'), 'Verse riff');
    await type([...document.querySelectorAll('select')][0]!, '16');
    await type(byLabel('Starts at'), '1:05');
    await click(button('Add link'));
    expect([...document.querySelectorAll('.lesson-list li')].map((li) => li.getAttribute('aria-label'))).toEqual(['Whole, Whole song', 'Verse riff, Verse, from 1:05']);
    await submit();
    expect(perform).toHaveBeenCalledWith('set_lessons', {
      lessons: [
        { url: `https://youtu.be/${ID}`, title: 'Whole', chapters: [] },
        { url: `https://youtu.be/${ID}?si=x`, title: 'Verse riff', chapters: [{ space: 16, at: 65 }] },
      ],
    });
  });
});

describe('the track words text', () => {
  it('lists each track\'s words and asks for a redraw only when they changed', async () => {
    const s = song({ tracks: [{ spaces: 32 }, { spaces: 32 }] });
    const redraws = vi.fn();
    window.addEventListener('ortle-theme', redraws);
    try {
      const project = { tracks: [{ chords: [{ space: 17, text: 'G' }, { space: 2, text: 'C' }], lyrics: [{ space: 40, text: 'out of range' }] }, { lyrics: [{ space: 0, text: 'la' }] }] };
      view = await render(<TrackWordsText song={s} project={project} />);
      await flush();
      const list = (name: string) => [...document.querySelectorAll(`[aria-label="${name}"] li`)].map((li) => li.textContent);
      expect(list('Track 1 chord symbols')).toEqual(['C at bar 1, space 3', 'G at bar 2, space 18']);
      expect(list('Track 1 lyrics')).toEqual([]);
      expect(list('Track 2 lyrics')).toEqual(['la under bar 1, space 1']);
      expect(redraws).toHaveBeenCalledTimes(1);
      await view.unmount();
      // The same words in new objects are no change; another syllable is.
      const { rerender, unmount } = await (async () => {
        const { createRoot } = await import('react-dom/client');
        const container = document.createElement('div');
        document.body.appendChild(container);
        const root = createRoot(container);
        return {
          rerender: (p: unknown) => act(async () => root.render(<TrackWordsText song={s} project={p} />)),
          unmount: () => act(async () => root.unmount()),
        };
      })();
      redraws.mockClear();
      await rerender(JSON.parse(JSON.stringify(project)));
      await rerender(JSON.parse(JSON.stringify(project)));
      expect(redraws).toHaveBeenCalledTimes(1);
      await rerender({ ...project, tracks: [project.tracks[0], { lyrics: [{ space: 0, text: 'la' }, { space: 1, text: 'di' }] }] });
      expect(redraws).toHaveBeenCalledTimes(2);
      await unmount();
      view = null;
    } finally {
      window.removeEventListener('ortle-theme', redraws);
    }
  });
});
