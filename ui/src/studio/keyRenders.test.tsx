// What one key renders in the whole studio page: a typed fret and a cursor move each commit once
// and draw the views that show what changed, not the window around them.
import { commitsDuring, componentsUnder, totalRenders } from './testing/renderCounter';
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { documentView } from '../document/testing/documents';
import type { DocumentView, SongNote } from '../document/types';
import { FakeShell, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { studioTestPage } from './testing/studioPage';
import { StudioView } from './StudioView';
import { settingsReply } from '../transport/testing';

const mounted: Rendered[] = [];
studioTestPage(mounted);

interface SetNote {
  track: number;
  space: number;
  string: number;
  value: { fret: number };
}

/** The studio on a song of six tracks of 15 bars; each edit's reply changes only the edited track. */
async function typingStudio() {
  const fake = new FakeShell();
  let view: DocumentView = {
    song: song({ tracks: Array.from({ length: 6 }, () => ({ spaces: 240, highestFret: 24 })) }),
    status: { ...documentView().status, path: '/songs/a.kve', docId: 1 },
  };
  let edits = 0;
  fake
    .command('startup_path', () => '/songs/a.kve')
    .command('open_document', () => view)
    .command('transport_settings', () => settingsReply({ loop: null }))
    .command('recovery_list', () => [])
    .command('unfinished_takes', () => [])
    .command('edit', (args) => {
      edits++;
      const edit = (args as { edits: SetNote[] }).edits[0]!;
      const note: SongNote = { s: edit.space, g: edit.string, fret: edit.value.fret, t: '' };
      const tracks = view.song.tracks.map((t, i) =>
        i === edit.track ? { ...t, notes: [...t.notes.filter((n) => !(n.s === note.s && n.g === note.g)), note] } : t,
      );
      view = { song: { ...view.song, tracks }, status: { ...view.status, revision: view.status.revision + 1, stamp: `s-${edits}`, dirty: true, canUndo: true } };
      return view;
    });
  const rendered = await render(<StudioView shell={fake.openWindow('main')} role="main" active />);
  mounted.push(rendered);
  await act(async () => settle(60));
  const editor = rendered.container.querySelector<HTMLElement>('.tab-scroll')!;
  editor.focus();
  const key = (name: string, code: string) =>
    act(async () => {
      editor.dispatchEvent(new KeyboardEvent('keydown', { key: name, code, bubbles: true, cancelable: true }));
      await settle(40);
    });
  // The first edit makes the song unsaved and undoable: the keys timed come after it.
  await key('ArrowRight', 'ArrowRight');
  await key('1', 'Digit1');
  await key('ArrowRight', 'ArrowRight');
  return { key, edits: () => edits, page: () => totalRenders(componentsUnder(rendered.container)) };
}

// Views whose inputs neither key changes: the control bar's items (a move draws only its
// position, tempo and bar length read-outs), the time ruler, the notices and the first-run dialogs.
const UNCHANGED_BY_BOTH = ['BarItem', 'TapTempoButton', 'LoopFields', 'PracticeControls', 'TimeRuler', 'GridChip', 'InfoView', 'ErrorNotice', 'UpgradeNotice', 'CrashNotice', 'DiagnosticsNotice', 'SongRecoveryNotices', 'UpdateNotice', 'FirstRunDialogs'];
// The arrangement's layers over the tab editor: a note changes none of their tracks' heads.
const TRACK_HOST_VIEWS = ['HostOverlays', 'TabHeaders', 'TabAutomation', 'FoldedSections', 'LaneRows', 'FollowingLayer', 'HeaderMeter', 'LaneResize', 'AddDevice', 'AutoButtons'];

describe('what one key renders in the studio', () => {
  const KEYS: Array<[string, string, string, string[]]> = [
    ['a typed fret', '2', 'Digit2', [...UNCHANGED_BY_BOTH, ...TRACK_HOST_VIEWS, 'ControlBar', 'TempoView', 'PositionView']],
    ['a cursor move', 'ArrowRight', 'ArrowRight', UNCHANGED_BY_BOTH],
  ];
  it.each(KEYS)('%s commits once, draws the tab editor again and leaves the views it does not change', async (_, name, code, unchanged) => {
    const studio = await typingStudio();
    const before = studio.edits();
    const commits = await commitsDuring(() => studio.key(name, code));
    expect(studio.edits() - before).toBe(code === 'Digit2' ? 1 : 0);
    expect(commits).toHaveLength(1);
    const rendered = commits[0]!;
    expect(rendered.get('TabEditor')).toBe(1);
    expect(unchanged.filter((view) => rendered.has(view))).toEqual([]);
  });

  // Of the page's components a typed fret renders under a quarter (it drew the whole page twice,
  // then with every track header over half of it), a cursor move under a third (it drew two
  // thirds of the page).
  it.each([
    ['a typed fret', '2', 'Digit2', 0.25],
    ['a cursor move', 'ArrowRight', 'ArrowRight', 0.33],
  ])('%s renders a small share of the page', async (_, name, code, share) => {
    const studio = await typingStudio();
    const commits = await commitsDuring(() => studio.key(name, code));
    const page = studio.page();
    expect(page).toBeGreaterThan(100);
    expect(totalRenders(commits[0]!) / page).toBeLessThan(share as number);
  });
});
