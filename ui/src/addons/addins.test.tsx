import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Operation } from '../document/client';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import type { Selection } from '../tab/cursor';
import { song as makeSong } from '../tab/testing/songs';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { deferred } from '../testing/deferred';
import type { Manifest } from '../generated/commands';
import { emptyView } from '../testing/replies';
import { accessLines, barLabel, runResult, selectionRange, toAddin, toAddinRun, toAddins, type Addin } from './addinReplies';
import { AddinsDialog } from './AddinsDialog';
import { fakeCommand } from '../testing/fakeCommand';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
});
const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);
const button = (root: ParentNode, label: string) => {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no button ${label}: ${[...root.querySelectorAll('button')].map((b) => b.textContent).join(' | ')}`);
  return found;
};
const maybe = (root: ParentNode, label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;
async function click(el: Element) {
  await act(async () => (el as HTMLElement).click());
  await flush();
}

// Four bars of 16 spaces; the second track is named.
const SONG = makeSong({ tracks: [{ spaces: 64 }, { spaces: 64, name: 'Lead' }], bars: [0, 16, 32, 48, 64] });
const at = (track: number, s: number) => ({ track, s, g: 0 });
/** Bars 3 and 4 of the second track. */
const BARS_3_TO_4: Selection = { anchor: at(1, 32), focus: at(1, 63) };

const TRANSPOSE = {
  format: 'ortle-addin/1',
  id: 'transpose-frets',
  name: 'Transpose frets',
  version: '1.0.0',
  author: 'Ortle',
  description: 'Moves the selected notes up or down by a number of frets.',
  kind: 'transform',
  entry: 'addin.wasm',
  permissions: ['editNotes'],
  params: [
    { id: 'frets', label: 'Frets', type: 'number', min: -24.0, max: 24.0, step: 1.0, options: [], default: 12 },
    { id: 'keepTechniques', label: 'Keep techniques', type: 'bool', min: null, max: null, step: null, options: [], default: true },
  ],
  builtIn: true,
};
const PATTERN = {
  format: 'ortle-addin/1',
  id: 'pattern',
  name: 'Pattern maker',
  version: '0.3',
  author: '',
  description: '',
  kind: 'generate',
  entry: 'addin.wasm',
  permissions: [],
  params: [{ id: 'style', label: 'Style', type: 'choice', options: ['rock', 'funk'], default: 'funk' }],
  builtIn: false,
};

interface Harness {
  fake: FakeShell;
  runs: Operation[];
  undo: ReturnType<typeof vi.fn>;
  installed: Array<Record<string, unknown>>;
}

function harness(list: () => unknown[] = () => [TRANSPOSE, PATTERN]): Harness & { shell: ReturnType<FakeShell['openWindow']> } {
  const fake = new FakeShell();
  const installed: Array<Record<string, unknown>> = [];
  fake.command('addins_list', () => [...list(), ...installed]);
  const shell = fake.openWindow('main');
  return { fake, shell, runs: [], undo: vi.fn(() => Promise.resolve(null)), installed };
}

async function dialog(h: ReturnType<typeof harness>, opts: { selection?: Selection | null; noSong?: boolean; run?: (op: Operation) => Promise<unknown>; onClose?: () => void } = {}) {
  return show(
    <AddinsDialog
      shell={h.shell}
      song={opts.noSong ? null : SONG}
      track={1}
      selection={opts.selection ?? null}
      runCommand={fakeCommand((op) => {
        h.runs.push(op);
        return opts.run ? opts.run(op) : { edits: 1, message: '', update: emptyView() };
      })}
      undo={h.undo}
      onClose={opts.onClose ?? (() => {})}
    />,
  );
}
const result = (v: Rendered) => v.container.querySelector('.addin-result')!.textContent;
const radio = (v: Rendered, text: string) => [...v.container.querySelectorAll<HTMLLabelElement>('.addin-range label')].find((l) => l.textContent!.startsWith(text))!;

describe('the add-in readers', () => {
  it('shows the list as the back end writes it: an id listed twice once, an add-in or option without an id left out', () => {
    const NO_ID = { ...PATTERN, id: '', name: 'no id' };
    const [t, p] = toAddins([TRANSPOSE, NO_ID, PATTERN, { ...PATTERN, name: 'twice' }]) as [Addin, Addin];
    expect([t.name, t.builtIn, t.params.map((x) => [x.id, x.type, x.min, x.max, x.step, x.default])]).toEqual([
      'Transpose frets',
      true,
      [
        ['frets', 'number', -24, 24, 1, 12],
        ['keepTechniques', 'bool', null, null, null, true],
      ],
    ]);
    expect([p.name, p.builtIn, p.params[0]!.options]).toEqual(['Pattern maker', false, ['rock', 'funk']]);
    expect(toAddins([TRANSPOSE, PATTERN, { ...PATTERN, name: 'twice' }]).map((a) => a.name)).toEqual(['Transpose frets', 'Pattern maker']);
  });

  it('fills what a manifest leaves out: the name and labels by their ids, an unknown option type as a number', () => {
    const bare = { format: 'ortle-addin/1', id: 'bare', name: '', version: '1', kind: 'transform', entry: 'addin.wasm' };
    const odd = { id: 'odd', label: '', type: 'slider', default: 3 };
    const cases: Array<[string, Manifest, Partial<Addin>]> = [
      ['no optional members', bare, { name: 'bare', author: '', description: '', permissions: [], params: [], builtIn: false }],
      ['an option of a type the dialog does not know', { ...bare, params: [odd, { ...odd, id: '' }] }, { params: [{ id: 'odd', label: 'odd', type: 'number', default: 3, min: null, max: null, step: null, options: [] }] }],
      ['a choice', { ...bare, params: [{ id: 'c', label: 'C', type: 'choice', options: ['a'], default: 'a' }] }, { params: [{ id: 'c', label: 'C', type: 'choice', default: 'a', min: null, max: null, step: null, options: ['a'] }] }],
    ];
    for (const [what, manifest, expected] of cases) expect(toAddin(manifest), what).toMatchObject(expected);
  });

  it('counts a run\'s edits only as a whole number of at least 0', () => {
    const cases: Array<[number, number]> = [[2, 2], [0, 0], [-1, 0], [1.5, 0], [Number.NaN, 0]];
    for (const [edits, counted] of cases) expect(toAddinRun({ edits, message: 'hi' }), String(edits)).toEqual({ edits: counted, message: 'hi' });
  });

  it('says what an add-in may do', () => {
    expect(accessLines(toAddin(TRANSPOSE))).toEqual([
      'Changes the notes in the part you run it on.',
      'May change notes and techniques, only on that track and only inside that part.',
      "Sees those notes, the track's tuning, and the song's title and tempo. Nothing else.",
      "Can't open your files, use the internet or read the clock.",
    ]);
    expect(accessLines(toAddin(PATTERN))[0]).toBe('Writes new notes into the part you run it on.');
    expect(accessLines(toAddin(PATTERN))).toHaveLength(3);
  });

  it('counts one note and several, and quotes what the add-in said', () => {
    expect(runResult('T', { edits: 1, message: '' }, 'the whole of Lead')).toBe('T changed 1 note in the whole of Lead. One undo step: Undo takes it all back.');
    expect(runResult('T', { edits: 2, message: 'Capo at 2' }, 'Lead, bar 3 to bar 4')).toBe('T changed 2 notes in Lead, bar 3 to bar 4. One undo step: Undo takes it all back. The add-in says: "Capo at 2"');
    expect(runResult('T', { edits: 0, message: 'Nothing to do' }, 'x')).toBe('T made no changes. The add-in says: "Nothing to do"');
  });

  it('labels bars by the track\'s time and takes the selection\'s spaces on the cursor\'s track', () => {
    expect([barLabel(SONG, 1, 0), barLabel(SONG, 1, 31), barLabel(SONG, 1, 32), barLabel(SONG, 1, 63)]).toEqual(['bar 1', 'bar 2', 'bar 3', 'bar 4']);
    // A track in another time: its spaces fall into the bars of their positions.
    const halved = makeSong({ tracks: [{ spaces: 64 }, { spaces: 8, x: [0, 8, 16, 24, 32, 40, 48, 56, 64] }], bars: [0, 16, 32, 48, 64] });
    expect([barLabel(halved, 1, 3), barLabel(halved, 1, 4)]).toEqual(['bar 2', 'bar 3']);
    expect(selectionRange(halved, 1, { anchor: at(0, 16), focus: at(1, 5) })).toEqual({ from: 2, to: 6 });
    expect(selectionRange(SONG, 1, BARS_3_TO_4)).toEqual({ from: 32, to: 64 });
    expect(selectionRange(SONG, 0, BARS_3_TO_4)).toBeNull();
    expect(selectionRange(SONG, 1, null)).toBeNull();
  });
});

describe('the Add-ins dialog', () => {
  it('runs on the selection it opened with, as one document command, and offers Undo it once', async () => {
    const h = harness();
    const v = await dialog(h, { selection: BARS_3_TO_4 });
    const selection = radio(v, 'The selection');
    expect([selection.textContent, selection.querySelector('input')!.checked]).toEqual(['The selection (bar 3 to bar 4)', true]);
    expect(v.container.querySelector('.addin-range .hint')!.textContent).toBe("On Lead, the cursor's track.");
    expect(v.container.querySelector('[aria-label="Installed add-ins"] [aria-pressed=true]')!.textContent).toBe('Transpose frets 1.0.0 · Ortle · comes with Tunvale');
    await click(button(v.container, 'Run Transpose frets'));
    expect(h.runs).toEqual([{ name: 'addin_run', args: { id: 'transpose-frets', params: { frets: 12, keepTechniques: true }, track: 1, from: 32, to: 64 } }]);
    expect(result(v)).toBe('Transpose frets changed 1 note in Lead, bar 3 to bar 4. One undo step: Undo takes it all back.');
    await click(button(v.container, 'Undo it'));
    expect(h.undo).toHaveBeenCalledTimes(1);
    expect([result(v), maybe(v.container, 'Undo it')]).toEqual(['Undone.', null]);
  });

  it('runs on the whole track without a selection, and offers no undo when nothing changed', async () => {
    const h = harness();
    const v = await dialog(h, { run: () => Promise.resolve({ edits: 0, message: 'All notes were already there.', update: emptyView() }) });
    expect([radio(v, 'The selection').textContent, radio(v, 'The selection').querySelector('input')!.disabled]).toEqual(['The selection (nothing selected)', true]);
    expect(radio(v, 'The whole track').querySelector('input')!.checked).toBe(true);
    await click(button(v.container, 'Run Transpose frets'));
    expect(h.runs[0]!.args).toMatchObject({ from: 0, to: 64, track: 1 });
    expect([result(v), maybe(v.container, 'Undo it')]).toEqual(['Transpose frets made no changes. The add-in says: "All notes were already there."', null]);
  });

  it('counts two notes in the whole track when that is chosen over the selection', async () => {
    const h = harness();
    const v = await dialog(h, { selection: BARS_3_TO_4, run: () => Promise.resolve({ edits: 2, message: '', update: emptyView() }) });
    await click(radio(v, 'The whole track').querySelector('input')!);
    await click(button(v.container, 'Run Transpose frets'));
    expect(h.runs[0]!.args).toMatchObject({ from: 0, to: 64 });
    expect(result(v)).toBe('Transpose frets changed 2 notes in the whole of Lead. One undo step: Undo takes it all back.');
  });

  it('sets a cleared number option to its default, and resets the options when another is chosen', async () => {
    const h = harness();
    const v = await dialog(h);
    const frets = v.container.querySelector<HTMLInputElement>('.addin-options input[type=number]')!;
    expect([frets.closest('label')!.textContent, frets.min, frets.max, frets.step]).toEqual(['Frets (-24 to 24)', '-24', '24', '1']);
    const set = (value: string) =>
      act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(frets, value);
        frets.dispatchEvent(new Event('input', { bubbles: true }));
      });
    await set('-3');
    await click(v.container.querySelector('.addin-options input[type=checkbox]')!);
    await click(button(v.container, 'Run Transpose frets'));
    await set('');
    await click(button(v.container, 'Run Transpose frets'));
    expect(h.runs.map((r) => (r.args as { params?: unknown }).params)).toEqual([
      { frets: -3, keepTechniques: false },
      { frets: 12, keepTechniques: false },
    ]);
    // Choosing another add-in resets its options, the result and the undo offer.
    await click(v.container.querySelectorAll('[aria-label="Installed add-ins"] button')[1]!);
    expect([result(v), maybe(v.container, 'Undo it'), v.container.querySelector<HTMLSelectElement>('.addin-options select')!.value]).toEqual(['', null, 'funk']);
    expect(v.container.querySelector('.addin-detail h3')!.textContent).toBe('Pattern maker version 0.3');
  });

  it('has no Remove for a built-in add-in; Keep keeps one, Remove removes it', async () => {
    const h = harness();
    let removed = false;
    h.fake.command('addin_remove', (args) => {
      removed = args.id === 'pattern';
      return null;
    });
    const list = [TRANSPOSE, PATTERN];
    h.fake.command('addins_list', () => (removed ? [TRANSPOSE] : list));
    const v = await dialog(h);
    expect(maybe(v.container, 'Remove…')).toBeNull();
    await click(v.container.querySelectorAll('[aria-label="Installed add-ins"] button')[1]!);
    h.fake.answerDialogs(false);
    await click(button(v.container, 'Remove…'));
    const ask = h.fake.callsOf('dialog.message').at(-1)!.args;
    expect(ask).toMatchObject({ title: 'Remove add-in', message: 'Remove the add-in "Pattern maker"? You can install it again from its folder.', kind: 'warning', okLabel: 'Remove', cancelLabel: 'Keep' });
    expect([h.fake.callsOf('addin_remove', 'command').length, button(v.container, 'Remove…').disabled, button(v.container, 'Install add-in…').disabled]).toEqual([0, false, false]);
    h.fake.answerDialogs(true);
    await click(button(v.container, 'Remove…'));
    expect([removed, result(v), v.container.querySelector('[aria-label="Installed add-ins"] [aria-pressed=true] strong')!.textContent]).toEqual([true, 'Removed Pattern maker.', 'Transpose frets']);
  });

  it('installs from the chosen folder and chooses what it installed', async () => {
    const h = harness();
    const capo = { ...PATTERN, id: 'capo', name: 'Capo', version: '2.0', params: [] };
    h.fake.command('addin_install', (args) => {
      if (args.folder === '/bad') throw new Refusal('No manifest.json in /bad.');
      h.installed.push(capo);
      return capo;
    });
    const v = await dialog(h);
    h.fake.answerDialogs(null);
    await click(button(v.container, 'Install add-in…'));
    expect(h.fake.callsOf('dialog.open').at(-1)!.args).toMatchObject({ title: "Choose the add-in's folder (the one holding manifest.json)", directory: true });
    expect(h.fake.callsOf('addin_install', 'command')).toHaveLength(0);
    h.fake.answerDialogs('/bad');
    await click(button(v.container, 'Install add-in…'));
    expect(v.container.querySelector('.dialog-error')!.textContent).toBe('No manifest.json in /bad.');
    h.fake.answerDialogs('/home/me/capo');
    await click(button(v.container, 'Install add-in…'));
    expect([result(v), v.container.querySelector('.dialog-error'), v.container.querySelector('[aria-label="Installed add-ins"] [aria-pressed=true] strong')!.textContent]).toEqual(['Installed Capo 2.0.', null, 'Capo']);
  });

  it('runs one action at a time, refuses Escape meanwhile, and shows a refused run without an undo', async () => {
    const h = harness();
    const onClose = vi.fn();
    const pending = deferred<unknown>();
    const v = await dialog(h, { run: () => pending.promise, onClose });
    await click(button(v.container, 'Run Transpose frets'));
    expect([button(v.container, 'Running…').disabled, button(v.container, 'Close').disabled, button(v.container, 'Install add-in…').disabled]).toEqual([true, true, true]);
    await act(async () => v.container.querySelector('.dialog')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => pending.reject("The add-in tried an edit it isn't allowed: setNote on track 0"));
    await flush();
    expect([v.container.querySelector('[role=alert]')!.textContent, result(v), maybe(v.container, 'Undo it'), h.runs.length]).toEqual(["The add-in tried an edit it isn't allowed: setNote on track 0", '', null, 1]);
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    await act(async () => v.container.querySelector('.dialog')!.dispatchEvent(escape));
    expect([onClose.mock.calls.length, escape.defaultPrevented]).toEqual([1, true]);
  });

  it('asks for a song without one, and says when no add-in is installed', async () => {
    const h = harness(() => []);
    const v = await dialog(h, { noSong: true });
    expect(v.container.querySelector('[aria-label="Installed add-ins"]')!.textContent).toBe('No add-ins installed.');
    const one = harness();
    const w = await dialog(one, { noSong: true });
    expect([w.container.querySelector('.addin-range .hint')!.textContent, button(w.container, 'Run Transpose frets').disabled]).toEqual(['Open a song to run an add-in.', true]);
  });
});
