import { act } from 'react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { documentView } from '../document/testing/documents';
import { keyStore } from '../keys/store';
import type { DocumentView } from '../document/types';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { song } from '../tab/testing/songs';
import { render, type Rendered } from '../testing/render';
import { studioTestPage } from './testing/studioPage';
import { Rerender } from '../testing/rerender';
import { BESTS_KEY, sectionKey } from '../practice/playAlong';
import { StudioView } from './StudioView';
import { settingsReply, transportReport } from '../transport/testing';
import { audioStatus } from '../testing/audioStatus';
import { catalogOf } from '../testing/replies';

const mounted: Rendered[] = [];

studioTestPage(mounted);

interface Studio {
  fake: FakeShell;
  view: Rendered;
  edits: Array<{ edits: unknown[]; merge: boolean }>;
  editor(): HTMLElement;
  key(key: string, code: string, fields?: KeyboardEventInit): Promise<void>;
}

async function studio(answerEdit?: (args: Record<string, unknown>) => unknown, setup?: (fake: FakeShell) => void): Promise<Studio> {
  const fake = new FakeShell();
  const s = song({ tracks: [{ spaces: 16, highestFret: 24, hasTopText: true }, { spaces: 16 }] });
  let view: DocumentView = { song: s, status: { ...documentView().status, path: '/songs/a.kve', docId: 1 } };
  const edits: Studio['edits'] = [];
  fake
    .command('startup_path', () => '/songs/a.kve')
    .command('open_document', () => view)
    .command('transport_settings', () => settingsReply({ loop: null }))
    .command('recovery_list', () => [])
    .command('unfinished_takes', () => [])
    .command('edit', (args) => {
      edits.push(args as never);
      if (answerEdit) return answerEdit(args);
      view = { ...view, status: { ...view.status, revision: view.status.revision + 1, stamp: `s-${edits.length}` } };
      return view;
    });
  setup?.(fake);
  const shell = fake.openWindow('main');
  const rendered = await render(<StudioView shell={shell} role="main" active />);
  mounted.push(rendered);
  await act(async () => settle(60));
  const editor = () => rendered.container.querySelector<HTMLElement>('.tab-scroll')!;
  return {
    fake,
    view: rendered,
    edits,
    editor,
    async key(key, code, fields = {}) {
      await act(async () => {
        editor().dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...fields }));
        await settle(40);
      });
    },
  };
}

const setNote = (fret: number, space = 0, string = 0, track = 0) => ({ op: 'setNote', track, space, string, value: { fret } });

describe('the studio workspace', () => {
  it('opens the file given at start and shows the editor, the overview, the time ruler and the Info view', async () => {
    const { view, fake } = await studio();
    expect(fake.callsOf('open_document', 'command').map((c) => c.args)).toEqual([{ path: '/songs/a.kve' }]);
    const found = ['.workspace .arrangement-overview', '.workspace .tab-viewport .tab-scroll', '.workspace .time-ruler', '.bottom-bar .info-view'].map((q) => view.container.querySelector(q) !== null);
    expect(found).toEqual([true, true, true, true]);
  });

  it('typing 1 then 2 in the editor sends 12 joined to the first undo step', async () => {
    const s = await studio();
    s.editor().focus();
    await s.key('1', 'Digit1');
    await s.key('2', 'Digit2');
    expect(s.edits).toEqual([
      { edits: [setNote(1)], merge: false },
      { edits: [setNote(12)], merge: true },
    ]);
  });

  it('nothing is typed during composition, nor for a repeated key', async () => {
    const s = await studio();
    await s.key('1', 'Digit1', { isComposing: true });
    await s.key('1', 'Digit1', { repeat: true });
    expect(s.edits).toEqual([]);
  });

  it('the arrows move the cursor that typing then writes at', async () => {
    const s = await studio();
    await s.key('ArrowRight', 'ArrowRight');
    await s.key('ArrowUp', 'ArrowUp');
    await s.key('x', 'KeyX');
    expect(s.edits).toEqual([{ edits: [{ op: 'setNote', track: 0, space: 1, string: 1, value: 'muted' }], merge: false }]);
  });

  it('a refused edit shows its sentence in the error notice', async () => {
    const s = await studio(() => {
      throw new Refusal('That string is muted by the capo.');
    });
    await s.key('4', 'Digit4');
    expect(s.view.container.querySelector('.notice')?.textContent).toContain('That string is muted by the capo.');
  });

  it('a cursor from another window moves this one', async () => {
    const s = await studio();
    await act(async () => {
      s.fake.backEndEmit('tunvale-cursor', { from: 'arrangement', data: { cursor: { track: 1, s: 3, g: 2 }, selection: null, docId: 1 } });
      await settle(20);
    });
    await s.key('7', 'Digit7');
    expect(s.edits).toEqual([{ edits: [setNote(7, 3, 2, 1)], merge: false }]);
  });

  it('text typed on the top line goes to the text line', async () => {
    const s = await studio();
    for (let i = 0; i < 6; i++) await s.key('ArrowUp', 'ArrowUp');
    await s.key('a', 'KeyA');
    expect(s.edits).toEqual([{ edits: [{ op: 'setText', track: 0, space: 0, line: 'top', ch: 'a' }], merge: false }]);
  });

  it('Ctrl+= zooms in and keeps the zoom', async () => {
    const s = await studio();
    await s.key('=', 'Equal', { ctrlKey: true });
    expect(Number(window.localStorage.getItem('ortle.zoom'))).toBeCloseTo(1.1, 9);
  });
});

describe('the chrome around the workspace', () => {
  it('puts "+ Track" beside Track Properties in the main toolbar, alone in the header while that toolbar is off, and never in the control bar', async () => {
    const { view } = await studio();
    const $ = (q: string) => view.container.querySelector(q);
    expect($('.transport [aria-label="Add track"]')).toBeNull();
    expect($('.studio-header .add-track-toolbar[role="toolbar"] [aria-label="Add track"]')).not.toBeNull();
    await view.unmount();
    window.localStorage.setItem('ortle.bars', JSON.stringify({ mainToolbar: true }));
    const withToolbar = (await studio()).view;
    const $$ = (q: string) => withToolbar.container.querySelector(q);
    const toolbar = $$('.studio-header .toolbar[aria-label="Toolbar"]')!;
    expect($$('.add-track-toolbar')).toBeNull();
    expect($$('.transport [aria-label="Add track"]')).toBeNull();
    const names = Array.from(toolbar.querySelectorAll(':scope > button, :scope > .add-track > button')).map((b) => b.getAttribute('aria-label'));
    expect(names.slice(names.indexOf('Track Properties'), names.indexOf('Track Properties') + 3)).toEqual(['Track Properties', 'Add track', 'Play this track']);
  });

  it('Customise this workspace opens the customising panel and, pressed again, closes it', async () => {
    // The page's one key store: the command has no key of its own, so the test gives it one.
    keyStore().setOverrides('tunvale', { 'view.customise': { keys: ['Ctrl+Alt+U'] } });
    onTestFinished(() => keyStore().setOverrides('tunvale', {}));
    const { key } = await studio();
    const panel = () => document.querySelector('[aria-label="Customise workspace"]');
    expect(panel()).toBeNull();
    await key('u', 'KeyU', { ctrlKey: true, altKey: true });
    expect(panel()).not.toBeNull();
    // Pressed from the tab (a key pressed in one of the panel's fields stays with the field).
    (document.activeElement as HTMLElement | null)?.blur();
    await key('u', 'KeyU', { ctrlKey: true, altKey: true });
    expect(panel()).toBeNull();
  });

  it('offers "+ Section" in the status bar while the song has no sections, which opens the name field on the strip', async () => {
    const { view } = await studio();
    const hint = view.container.querySelector<HTMLButtonElement>('footer.status .section-hint')!;
    expect(hint.textContent).toBe('+ Section');
    expect(view.container.querySelectorAll('.section-hint')).toHaveLength(1);
    await act(async () => {
      hint.click();
      await settle();
    });
    expect(view.container.querySelector('.section-strip input')).not.toBeNull();
  });
});

describe('the section strip of the studio', () => {
  it("marks the sections a lesson teaches and shows the cursor track's best on a section", async () => {
    const sections = [
      { name: 'Intro', from: 0, to: 8, firstBar: 1, lastBar: 1, color: null, rigs: [] },
      { name: 'Verse', from: 8, to: 16, firstBar: 2, lastBar: 2, color: null, rigs: [] },
    ];
    let stored = '';
    const { view } = await studio(undefined, (fake) => {
      fake
        .command('song_sections', () => sections)
        .command('project_settings', () => ({ arrangement: { lessons: [{ videoId: 'dQw4w9WgXcQ', title: 'Verse lesson', chapters: [{ space: 8, at: 0 }] }] } }))
        .command('open_document', () => {
          const s = song({ tracks: [{ spaces: 16 }] });
          stored = sectionKey(s, 0, s.tracks[0]!.name || 'Track 1', 'Verse');
          window.localStorage.setItem(BESTS_KEY, JSON.stringify({ [stored]: { score: 10, rank: 'B', stars: 3, accuracy: 0.9, at: '' } }));
          return { song: s, status: { ...documentView().status, path: '/songs/a.kve', docId: 1 } };
        });
    });
    expect(stored).not.toBe('');
    const blocks = [...view.container.querySelectorAll<HTMLElement>('.section-strip .section-block')];
    expect(blocks.map((b) => b.querySelector('.section-name')?.textContent)).toEqual(['Intro', 'Verse']);
    expect(blocks.map((b) => b.querySelector('.section-lesson') !== null)).toEqual([false, true]);
    expect(blocks.map((b) => b.querySelector('.section-best')?.textContent ?? null)).toEqual([null, '★★★ B']);
  });
});

describe('the window while playing', () => {
  it('a snapshot that moves the playhead changes the time read-outs, not the control bar around them nor the status bar', async () => {
    // The transport's polls of the audio status and of Link run on intervals: a loaded machine that
    // takes seconds to get here would have them answer while the second snapshot is watched, so
    // they wait, and what changes is the snapshot's alone.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    onTestFinished(() => void vi.useRealTimers());
    const s = await studio();
    // Both within the first space: the cursor, which follows the playhead from space to space, stays.
    const snapshot = (tick: number) => transportReport({ playing: true, seconds: tick * 0.05, space: tick * 0.1 });
    await act(async () => {
      s.fake.backEndEmit('transport', snapshot(1));
      await settle(20);
    });
    // The bars first settle from the start-up and the first snapshot (replies still on their way
    // change them): rounds go on until three in a row change nothing there, counted in rounds, not
    // in time, so that only what the second snapshot changes is left to watch.
    const element = (n: Node) => (n.nodeType === Node.ELEMENT_NODE ? (n as Element) : n.parentElement!);
    const elsewhere = (n: Node) => element(n).closest('.transport, .bottom-bar') !== null && element(n).closest('.position, .tempo') === null;
    const quiet = new MutationObserver(() => {});
    quiet.observe(s.view.container, { subtree: true, childList: true, attributes: true, characterData: true });
    for (let still = 0, round = 0; still < 3; round++) {
      expect(round, 'the bars never settle').toBeLessThan(200);
      await act(async () => settle(20));
      still = quiet.takeRecords().some((r) => elsewhere(r.target)) ? 0 : still + 1;
    }
    quiet.disconnect();
    const changed: Node[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) changed.push(r.target);
    });
    observer.observe(s.view.container, { subtree: true, childList: true, attributes: true, characterData: true });
    await act(async () => {
      s.fake.backEndEmit('transport', snapshot(2));
      await settle(20);
    });
    observer.disconnect();
    const inBar = changed.map(element).filter((e) => e.closest('.transport, .bottom-bar'));
    expect(inBar.length).toBeGreaterThan(0);
    // Only the position and tempo read-outs follow the playhead there.
    expect(inBar.filter((e) => !e.closest('.position, .tempo')).map((e) => `${e.tagName} ${e.getAttribute('aria-label') ?? e.className}`)).toEqual([]);
  });
});

describe('a song opened or imported', () => {
  // The keyboard input's state is left out: the MIDI recording panel still reads it itself.
  const PARTS = ['project_settings', 'get_arrangement', 'song_sections', 'armed_tracks'];
  const parts = (fake: FakeShell) => PARTS.map((name) => fake.callsOf(name, 'command').length);
  const answer = (fake: FakeShell) => {
    fake
      .command('project_settings', () => ({ tracks: [{}, {}] }))
      .command('get_arrangement', () => ({ audioTracks: [], midiTracks: [], buses: [] }))
      .command('song_sections', () => [])
      .command('armed_tracks', () => [])
      .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
  };

  it('is fetched once and each part of the project read once, with no view fetched again', async () => {
    const s = await studio(undefined, answer);
    expect(s.fake.callsOf('open_document', 'command')).toHaveLength(1);
    expect(s.fake.callsOf('current_document', 'command')).toHaveLength(0);
    expect(parts(s.fake)).toEqual([1, 1, 1, 1]);
  });

  it('an import from the library the same way: one view, one read per part', async () => {
    const s = await studio(undefined, (fake) => {
      answer(fake);
      fake.command('import_guitar_pro', () => ({ song: song({ tracks: [{ spaces: 16 }, { spaces: 16 }] }), status: { ...documentView().status, path: null, docId: 2, stamp: 'gp-1' } }));
    });
    const before = parts(s.fake);
    await act(async () => {
      s.fake.backEndEmit('library-import', { path: '/songs/b.gp', kind: 'guitarpro' });
      await settle(80);
    });
    expect(s.fake.callsOf('import_guitar_pro', 'command')).toHaveLength(1);
    expect(s.fake.callsOf('current_document', 'command')).toHaveLength(0);
    expect(parts(s.fake).map((n, i) => n - before[i]!)).toEqual([1, 1, 1, 1]);
  });
});

describe('drops on the score', () => {
  function drop(target: Element, data: Record<string, string>) {
    const event = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', { value: { types: Object.keys(data), getData: (t: string) => data[t] ?? '', dropEffect: 'none' } });
    target.dispatchEvent(event);
  }

  it.each([
    ['a built-in effect', { 'text/ortle-effect': 'fx.reverb' }, [{ id: 'e1' }, { id: '', kind: 'fx.reverb', params: {}, bypass: false }], ''],
    ['a plug-in the scanned list lacks', { 'text/ortle-plugin': JSON.stringify({ format: 'lv2', path: '/tmp/evil.so', cid: 'x', name: 'Evil', kind: 'effect' }) }, null, "That plugin isn't in Tunvale's plugin list: rescan, then drag it again."],
  ])('%s on the score goes to the cursor track by the drop rules', async (_, data, effects, error) => {
    const sent: unknown[] = [];
    // The window's store reads the project settings with the song it opens.
    const s = await studio(undefined, (fake) =>
      fake
        .command('project_settings', () => ({ tracks: [{ effects: [{ id: 'e1' }] }, { effects: [] }] }))
        .command('effect_catalog', () => catalogOf([{ kind: 'fx.reverb', name: 'Reverb', group: 'Space' }]))
        .command('plugin_list', () => ({ plugins: [], folders: [], skipped: [], scanning: false }))
        .command('set_track_effects', (a) => {
          sent.push(a);
          return documentView();
        }),
    );
    await act(async () => {
      drop(s.view.container.querySelector('.score-column')!, data);
      await settle(80);
    });
    expect(sent).toEqual(effects ? [{ track: 0, effects }] : []);
    if (error) expect(s.view.container.textContent).toContain(error);
  });
});

describe('the studio and the automation holds', () => {
  const clears = (fake: FakeShell) => fake.callsOf('set_automation_holds', 'command').filter((c) => c.args.clear === true).length;

  it('lets go of every hold when the page hides and when the view goes', async () => {
    const s = await studio();
    s.fake.command('set_automation_holds', () => null);
    await act(async () => {
      window.dispatchEvent(new Event('pagehide'));
      await settle();
    });
    expect(clears(s.fake)).toBe(1);
    await s.view.unmount();
    mounted.length = 0;
    await settle();
    expect(clears(s.fake)).toBe(2);
  });

  it('lets go of every hold when the window is asked to close', async () => {
    const s = await studio();
    s.fake.command('set_automation_holds', () => null);
    await act(async () => {
      s.fake.backEndEmit('shell:close-requested', null, 'main');
      await settle();
    });
    expect(clears(s.fake)).toBe(1);
  });

  it('shows the song key in the control bar and offers the File menu exports', async () => {
    // Answered from the start: on a loaded machine the studio's set-up can outlast the key's pause.
    const s = await studio(undefined, (fake) => fake.command('song_key', () => ({ key: 'E minor', tonic: 4, minor: true, confidence: 0.5, alternatives: ['G major'], scales: [] })));
    const keyText = () => s.view.container.querySelector('.bar-item[data-id="key"] button.song-key')?.textContent;
    // The key is asked for after a pause; on a loaded machine the answer may take a while longer.
    for (let waited = 0; keyText() !== 'E minor KEY' && waited < 10_000; waited += 50) {
      await act(async () => {
        await new Promise((r) => setTimeout(r, 50));
        await settle(5);
      });
    }
    expect(keyText()).toBe('E minor KEY');
  });

  it('opens the Audio preferences from the reconnecting notice and from the latency badge', async () => {
    let reconnecting = true;
    const s = await studio(undefined, (fake) =>
      fake
        .command('audio_status', () => audioStatus({ ready: !reconnecting, reconnecting, error: '', deviceName: 'USB box', sampleRate: 48000, bufferMs: 5, outputLatencyMs: 5 }))
        .command('audio_devices', () => [])
        .command('midi_outputs', () => []),
    );
    const prefs = () => s.view.container.querySelector('.audio-prefs');
    for (let waited = 0; !s.view.container.querySelector('.notice') && waited < 5000; waited += 50) await act(async () => settle(5));
    const choose = [...s.view.container.querySelectorAll<HTMLButtonElement>('.notice button')].find((b) => b.textContent === 'Choose another device')!;
    expect(choose.disabled).toBe(false);
    // The device is back by the time the dialog opens: its first refresh finds it ready.
    reconnecting = false;
    await act(async () => {
      choose.click();
      await settle(20);
    });
    expect(prefs()).not.toBeNull();
    await act(async () => {
      [...prefs()!.querySelectorAll('button')].find((b) => b.textContent === 'Close')!.click();
      await settle(20);
    });
    expect(prefs()).toBeNull();
    const badge = s.view.container.querySelector<HTMLButtonElement>('.latency-badge');
    expect(badge!.textContent).toBe('~10 ms');
    await act(async () => {
      badge!.click();
      await settle(20);
    });
    expect(prefs()).not.toBeNull();
  });
});

describe('imports asked for from the Library', () => {
  it('waits while the Studio is hidden and runs once it is shown', async () => {
    const fake = new FakeShell();
    const s = song({ tracks: [{ spaces: 16 }] });
    const view: DocumentView = { song: s, status: { ...documentView().status, path: '/songs/a.kve', docId: 1 } };
    const imports: unknown[] = [];
    fake
      .command('startup_path', () => '/songs/a.kve')
      .command('open_document', () => view)
      .command('transport_settings', () => settingsReply({ loop: null }))
      .command('import_guitar_pro', (args) => {
        imports.push(args);
        return { ...view, status: { ...view.status, path: null } };
      });
    const shell = fake.openWindow('main');
    const rendered = await render(<Rerender initial={{ active: false }} make={(p: { active: boolean }) => <StudioView shell={shell} role="main" active={p.active} />} />);
    mounted.push(rendered);
    await act(async () => settle(60));
    await act(async () => {
      fake.backEndEmit('library-import', { path: '/music/riff.gp5', kind: 'guitarpro' });
      await settle(40);
    });
    expect(imports).toEqual([]);
    await act(async () => {
      Rerender.set({ active: true });
      await settle(60);
    });
    expect(imports).toEqual([{ path: '/music/riff.gp5' }]);
    // Shown, a later request runs at once, and the held one is not run again.
    await act(async () => {
      fake.backEndEmit('library-import', { path: '/music/two.gp5', kind: 'guitarpro' });
      await settle(60);
    });
    expect(imports).toEqual([{ path: '/music/riff.gp5' }, { path: '/music/two.gp5' }]);
  });
});

describe('the guitar set-up and the play-along game in the main window', () => {
  it('a first start opens the set-up wizard; skipped, the guitar set-up and then the welcome follow, and after that nothing opens', async () => {
    window.localStorage.clear();
    const first = await studio();
    const root = first.view.container;
    const escape = async (selector: string) =>
      act(async () => {
        root.querySelector(selector)!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        await settle(20);
      });
    expect(root.querySelector('.dialog.personal-setup')).not.toBeNull();
    expect(root.querySelector('.dialog.first-run')).toBeNull();
    await escape('.dialog.personal-setup');
    expect(JSON.parse(window.localStorage.getItem('tunvale.setup')!).state).toBe('skipped');
    expect(root.querySelector('.dialog.first-run')).not.toBeNull();
    await escape('.dialog.first-run');
    expect(root.querySelector('.dialog.first-run')).toBeNull();
    expect(window.localStorage.getItem('tunvale.firstRun')).toBe('skipped');
    expect(root.querySelector('.dialog.welcome')).not.toBeNull();
    await escape('.dialog.welcome');
    expect(root.querySelector('.scrim')).toBeNull();
    expect(window.localStorage.getItem('tunvale.welcomeSeen')).toBe('1');
    await first.view.unmount();
    mounted.splice(mounted.indexOf(first.view), 1);
    const again = await studio();
    expect(again.view.container.querySelector('.scrim')).toBeNull();
  });

  it('a stored welcome keeps the set-up shut; Help and Playback open the set-up and the game', async () => {
    window.localStorage.removeItem('tunvale.firstRun');
    const { view } = await studio(undefined, (fake) => fake.command('play_along_chart', () => ({ lanes: ['E'], notes: [], fullNotes: 0, difficulty: 'medium' })).command('midi_inputs', () => []));
    expect(view.container.querySelector('.dialog.first-run')).toBeNull();
    const openItem = async (menu: string, item: string) => {
      await act(async () => {
        [...view.container.querySelectorAll<HTMLElement>('.menu-bar .menu-button')].find((b) => b.textContent === menu)!.click();
        await settle(10);
      });
      const entry = [...view.container.querySelectorAll<HTMLButtonElement>('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild?.textContent === item)!;
      expect(entry.disabled || entry.getAttribute('aria-disabled') === 'true').toBe(false);
      await act(async () => {
        entry.click();
        await settle(20);
      });
    };
    await openItem('Playback', 'Play-along game…');
    expect(view.container.querySelector('.dialog.play-along')).not.toBeNull();
    await act(async () => {
      [...view.container.querySelectorAll<HTMLButtonElement>('.play-along .dialog-head button')].find((b) => b.textContent === 'Close')!.click();
      await settle(10);
    });
    await openItem('Help', 'Set up my guitar…');
    expect(view.container.querySelector('.dialog.first-run')).not.toBeNull();
  });

  it('Help asks the set-up questions again, adding "My setup" with its key set, and shows the welcome', async () => {
    const { view } = await studio();
    const root = view.container;
    const openHelp = async (item: string) => {
      await act(async () => {
        [...root.querySelectorAll<HTMLElement>('.menu-bar .menu-button')].find((b) => b.textContent === 'Help')!.click();
        await settle(10);
      });
      await act(async () => {
        [...root.querySelectorAll<HTMLButtonElement>('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild?.textContent === item)!.click();
        await settle(20);
      });
    };
    const press = async (label: string) =>
      act(async () => {
        [...root.querySelectorAll<HTMLButtonElement>('.scrim button')].find((b) => b.textContent === label)!.click();
        await settle(10);
      });
    await openHelp('Set up Tunvale for me…');
    expect(root.querySelector('.dialog.personal-setup')).not.toBeNull();
    await act(async () => {
      [...root.querySelectorAll<HTMLLabelElement>('.goal-card')].find((c) => c.textContent!.startsWith('Produce full songs'))!.querySelector('input')!.click();
      await settle(5);
    });
    await press('Next');
    await act(async () => {
      [...root.querySelectorAll<HTMLLabelElement>('.daw-choice')].find((c) => c.textContent!.startsWith('Reaper'))!.querySelector('input')!.click();
      await settle(5);
    });
    await press('Build my workspace');
    await press('Looks good');
    const stored = JSON.parse(window.localStorage.getItem('tunvale.workspaces')!);
    const added = stored.list.find((w: { name: string }) => w.name === 'My setup');
    expect(stored.current).toBe(added.id);
    expect(added).toMatchObject({ keySet: 'reaper', layout: { density: 'compact', detailTab: 'mixer' } });
    expect(JSON.parse(window.localStorage.getItem('tunvale.keys')!).set).toBe('reaper');
    // Produce needs no guitar: the tour follows, with "Make it yours…" at its end.
    expect(root.querySelector('.dialog.tour .eyebrow')!.textContent).toBe('TOUR · 1 OF 5');
    await press('Skip the tour');
    expect(root.querySelector('.scrim')).toBeNull();
    await openHelp('Welcome and tour…');
    expect(root.querySelector('.dialog.welcome h2')!.textContent).toBe('Welcome to Tunvale');
  });
});
