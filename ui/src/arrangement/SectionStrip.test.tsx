import { act } from 'react';
import type { Operation } from '../document/client';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Song } from '../document/types';
import { flush, render, type Rendered } from '../testing/render';
import { inStore, testStore } from '../testing/store';
import { FakeShell } from '../shell/testing/fakeShell';
import { testSong } from './testing/arrangements';
import { finishName, moveSection, toSongSections, rigTrack, SectionStrip, type SongSection } from './SectionStrip';
import { fakeCommand } from '../testing/fakeCommand';
import { bar } from '../tab/testing/songs';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** Eight bars of 16 spaces. */
const song = (): Song => testSong({ length: 128, bars: Array.from({ length: 9 }, (_, i) => bar(i * 16)) });

const sections = (): SongSection[] =>
  toSongSections([
    { name: 'Intro', from: 0, to: 64, firstBar: 1, lastBar: 4, color: '#c00', rigs: [] },
    { name: 'Verse', from: 64, to: 128, firstBar: 5, lastBar: 8, color: null, rigs: [{ track: 'a1', name: 'Crunch' }] },
    // No span: not drawn.
    { name: 'Empty', from: 128, to: 128, firstBar: 9, lastBar: 9, color: '', rigs: [] },
  ]);

describe('section edits', () => {
  it('adds, renames and leaves alone as the typed name says', () => {
    const list = sections();
    expect(finishName(list, { mode: 'add', space: 32 }, '  Solo ')).toEqual([
      { name: 'Intro', space: 0, color: '#c00' },
      { name: 'Verse', space: 64, color: null },
      { name: 'Solo', space: 32, color: null },
    ]);
    expect(finishName(list, { mode: 'add', space: 32 }, '   ')).toBeNull();
    expect(finishName(list, { mode: 'rename', index: 1 }, 'Verse ')).toBeNull();
    expect(finishName(list, { mode: 'rename', index: 1 }, '')).toBeNull();
    expect(finishName(list, { mode: 'rename', index: 1 }, 'Chorus')?.[1]).toEqual({ name: 'Chorus', space: 64, color: null });
  });

  it('moves a section only onto a free bar', () => {
    const list = sections();
    expect(moveSection(song(), list, 1, 64)).toBeNull();
    expect(moveSection(song(), list, 1, 0)).toEqual({ error: 'A section already starts at bar 1.' });
    expect(moveSection(song(), list, 1, 48)).toEqual({ list: [{ name: 'Intro', space: 0, color: '#c00' }, { name: 'Verse', space: 48, color: null }] });
  });

  it('gives rigs to the picked track, else the first with effects, else the first', () => {
    const tracks = [
      { id: 'a1', name: 'DI', pedals: 0 },
      { id: 'a2', name: 'Amp', pedals: 3 },
    ];
    expect(rigTrack(tracks, 'a1')?.id).toBe('a1');
    expect(rigTrack(tracks, null)?.id).toBe('a2');
    expect(rigTrack([tracks[0]!], null)?.id).toBe('a1');
    expect(rigTrack([], null)).toBeNull();
  });
});

/** The window the strip stands in, with the factory rig names and an arrangement of two audio tracks. */
const windowStore = testStore(
  new FakeShell()
    .command('rig_names', () => ['Clean', 'Crunch'])
    .command('get_arrangement', () => ({ audioTracks: [{ id: 'a1', name: 'DI', effects: [] }, { id: 'a2', name: 'Amp', effects: [{ kind: 'drive' }] }] }))
    .openWindow('main'),
);
beforeAll(() => windowStore.readParts(['arrangement']));

function strip(over: Partial<Parameters<typeof SectionStrip>[0]> = {}) {
  const sent: Operation[] = [];
  const errors: string[] = [];
  const gone: number[] = [];
  const props = {
    song: song(),
    sections: sections(),
    lessons: new Set([64]),
    client: {
      changingDocument: false,
      command: fakeCommand((op) => {
        sent.push(op);
        return {};
      }),
    },
    cursorSpace: 70,
    zoom: 1,
    editor: null,
    addRequest: 0,
    onGoTo: (s: number) => gone.push(s),
    onLoop: () => {},
    onError: (t: string) => errors.push(t),
    ...over,
  };
  return { sent, errors, gone, props };
}

const q = (s: string) => shown!.container.querySelector<HTMLElement>(s);
const qa = (s: string) => [...shown!.container.querySelectorAll<HTMLElement>(s)];

async function typeAndEnter(input: HTMLInputElement, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
  await flush();
}

describe('the sections strip', () => {
  it('renames instead of adding where a section starts at the cursor bar, and finishes once', async () => {
    const t = strip();
    shown = await render(inStore(<SectionStrip {...t.props} />, windowStore));
    const add = q('.section-add')!;
    expect(add.getAttribute('aria-label')).toBe('Add a section at bar 5');
    await act(async () => add.click());
    const field = q('input.section-input') as HTMLInputElement;
    expect(field.getAttribute('aria-label')).toBe('Rename section Verse');
    expect(field.maxLength).toBe(60);
    await typeAndEnter(field, 'Chorus');
    // The blur that follows Enter must not send it twice.
    await act(async () => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(t.sent).toEqual([{ name: 'set_sections', args: { sections: [{ name: 'Intro', space: 0, color: '#c00' }, { name: 'Chorus', space: 64, color: null }] } }]);
  });

  it('opens a new field from an add request at a free bar', async () => {
    const t = strip({ cursorSpace: 40 });
    const { createRoot } = await import('react-dom/client');
    const box = document.createElement('div');
    document.body.append(box);
    const root = createRoot(box);
    await act(async () => root.render(inStore(<SectionStrip {...t.props} addRequest={0} />, windowStore)));
    expect(box.querySelector('.section-block.adding')).toBeNull();
    await act(async () => root.render(inStore(<SectionStrip {...t.props} addRequest={1} />, windowStore)));
    const field = box.querySelector<HTMLInputElement>('.section-block.adding input')!;
    expect(field.getAttribute('aria-label')).toBe('New section name at bar 3');
    expect(field.placeholder).toBe('Verse, Chorus, Solo…');
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, 'Bridge');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(t.sent[0]).toMatchObject({ name: 'set_sections' });
    expect((t.sent[0]!.args as { sections: unknown[] }).sections).toContainEqual({ name: 'Bridge', space: 32, color: null });
    await act(async () => root.unmount());
    box.remove();
  });

  it('shows badges and the loop button only on wide blocks', async () => {
    const t = strip({ zoom: 0.04 });
    shown = await render(inStore(<SectionStrip {...t.props} />, windowStore));
    // At 1.04 px per space the 64-space blocks are 66.56 px wide: no loop button.
    expect(qa('.section-loop')).toEqual([]);
    await shown.unmount();
    shown = await render(inStore(<SectionStrip {...strip().props} />, windowStore));
    expect(qa('.section-loop').map((b) => b.getAttribute('aria-label'))).toEqual(['Loop Intro', 'Loop Verse']);
    expect(q('.section-rig')!.getAttribute('aria-label')).toBe('Rig from Verse: Crunch');
    expect(q('.section-lesson')!.getAttribute('aria-label')).toBe('Verse has a lesson');
    expect(qa('.section-name').map((b) => b.getAttribute('aria-label'))).toEqual(['Section Intro, bars 1–4', 'Section Verse, bars 5–8']);
    expect(qa('.section-block').map((b) => b.style.getPropertyValue('--section'))).toEqual(['#c00', '#8a919a']);
  });

  it('shows the best play-along result of a section with its stars, rank and accuracy', async () => {
    const best = { score: 900, rank: 'A', stars: 4, accuracy: 0.87, at: '2026-03-04T10:00:00Z' };
    shown = await render(inStore(<SectionStrip {...strip({ best: { track: 'Lead', scores: new Map([['Verse', best]]) } }).props} />, windowStore));
    const badges = qa('.section-best');
    expect(badges).toHaveLength(1);
    expect(badges[0]!.closest('.section-block')!.textContent).toContain('Verse');
    expect(badges[0]!.textContent).toBe('★★★★ A');
    expect(badges[0]!.title).toMatch(/^Your best playing Verse on Lead: 4 stars, rank A, 87% of notes \(.+\)\. Loop the section and play along to beat it\.$/);
    await shown.unmount();
    shown = await render(inStore(<SectionStrip {...strip({ best: { track: 'Lead', scores: new Map([['Intro', { ...best, stars: 0, rank: '', at: '' }]]) } }).props} />, windowStore));
    expect(q('.section-best')!.textContent).toBe('☆');
    expect(q('.section-best')!.title).toBe('Your best playing Intro on Lead: 0 stars, 87% of notes. Loop the section and play along to beat it.');
  });

  it('moves, refuses a taken bar, deletes and sends rigs from its menu', async () => {
    const t = strip({ cursorSpace: 2 });
    shown = await render(inStore(<SectionStrip {...t.props} />, windowStore));
    const openMenu = async (i: number) => {
      await act(async () => qa('.section-block')[i]!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5000, clientY: 30 })));
      await flush();
      return q('.section-menu')!;
    };
    const item = (menu: HTMLElement, label: string) => [...menu.querySelectorAll<HTMLButtonElement>('[role^=menuitem]')].find((b) => b.textContent!.startsWith(label))!;
    let menu = await openMenu(1);
    expect(menu.getAttribute('aria-label')).toBe('Section Verse');
    expect(parseFloat(menu.style.left)).toBe(window.innerWidth - 230);
    await act(async () => item(menu, "Move to the cursor's bar (1)").click());
    expect(t.errors).toEqual(['A section already starts at bar 1.']);
    expect(t.sent).toEqual([]);

    menu = await openMenu(1);
    const use = item(menu, 'Use this rig here');
    expect(use.textContent).toBe('Use this rig here (Amp)');
    expect(item(menu, 'No rig change here')).toBeUndefined();
    await act(async () => use.click());
    expect(t.sent.at(-1)).toEqual({ name: 'set_section_rig', args: { space: 64, track: 'a2', rig: { type: 'current' } } });

    menu = await openMenu(1);
    await act(async () => item(menu, 'Pick a rig for here…').click());
    menu = q('.section-menu')!;
    expect(q('.section-menu-track')).not.toBeNull();
    await act(async () => item(menu, 'Clean').click());
    expect(t.sent.at(-1)).toEqual({ name: 'set_section_rig', args: { space: 64, track: 'a2', rig: { type: 'preset', name: 'Clean' } } });

    menu = await openMenu(0);
    await act(async () => item(menu, 'Delete section').click());
    expect(t.sent.at(-1)).toEqual({ name: 'set_sections', args: { sections: [{ name: 'Verse', space: 64, color: null }] } });
  });
});
