import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { el, render } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { DocumentClient } from './client';
import {
  clipboardFlow,
  DropTaker,
  droppedSongPath,
  askNewSong,
  createSong,
  ExitFlow,
  fileRequestDecision,
  followNewSongAsks,
  readNewSongAsk,
  FileRequests,
  FIRST_TRACK,
  followDocument,
  importFlow,
  IMPORT_ITEMS,
  noticeText,
  openPath,
  openRecent,
  openSongDialog,
  openStartupPath,
  saveFlow,
  secondaryWindowStart,
  songDragPath,
  takeReply,
  type FlowContext,
  type StudioRole,
} from './flows';
import { ErrorNotice, FileRequestNotice, UpgradeNotice } from './notices';
import { documentView, FakeDocuments } from './testing/documents';
import { packageMeta } from '../testing/replies';

afterEach(() => document.body.replaceChildren());

function studio(role: StudioRole = 'main', label: string = role) {
  const fake = new FakeShell();
  const shell = fake.openWindow(label);
  const docs = new FakeDocuments(fake);
  fake.command('transport_settings', () => ({ speed: 1 }));
  const client = new DocumentClient(shell);
  const storage = new MemoryStorage();
  const log: string[] = [];
  let busy = false;
  const ctx: FlowContext = {
    shell,
    client,
    role,
    storage,
    isBusy: () => busy,
    setBusy: (b) => {
      busy = b;
      log.push(`busy ${b}`);
    },
    showError: (text, kind) => log.push(`error ${text}${kind ? ` (${kind})` : ''}`),
    clearError: () => log.push('clear error'),
    endNotice: (kind) => log.push(`end ${kind} notice`),
    closeMenus: () => log.push('close menus'),
    forgetTyping: () => log.push('forget typing'),
    defaultFolder: () => null,
    recentChanged: (list) => log.push(`recent ${list.join(',')}`),
  };
  const commands = (name?: string) => fake.calls.filter((c) => c.kind === 'command' && (name === undefined || c.name === name)).map((c) => [c.name, c.args]);
  return { fake, shell, docs, client, storage, log, ctx, commands };
}

describe('taking a reply', () => {
  it.each<[string, { generation: number; revision: number | null; upgradeNotice: string }, object, boolean, object]>([
    ['a new document', FIRST_TRACK, { revision: 4 }, true, { generation: 1, revision: 4, upgradeNotice: '', cursor: 'load', keepSelection: false, forgetTyping: true }],
    ['a new older song', { generation: 3, revision: 9, upgradeNotice: '' }, { revision: 0, upgradedFrom: '1.14' }, true, { generation: 4, revision: 0, upgradeNotice: 'This older song will be saved in version 2.03 format.', cursor: 'load' }],
    ['an update at the same revision keeps the selection', { generation: 2, revision: 5, upgradeNotice: '' }, { revision: 5 }, false, { generation: 2, cursor: 'update', keepSelection: true, forgetTyping: false }],
    ['an update at another revision clears it', { generation: 2, revision: 5, upgradeNotice: '' }, { revision: 6 }, false, { generation: 2, revision: 6, keepSelection: false }],
    ['an update of an older song keeps its notice', { generation: 2, revision: 5, upgradeNotice: 'kept' }, { revision: 6, upgradedFrom: '1.14' }, false, { upgradeNotice: 'kept' }],
    ['an update of a saved song clears it', { generation: 2, revision: 5, upgradeNotice: 'kept' }, { revision: 6 }, false, { upgradeNotice: '' }],
  ])('%s', (_name, track, status, isNew, expected) => {
    expect(takeReply(track, documentView(status), isNew)).toMatchObject(expected);
  });

  it('the notice shows the error, else the warnings joined by spaces', () => {
    const song = documentView({ warnings: ['Track 2 lost its capo.', 'Bends were dropped.'] }).song;
    expect([noticeText('No song is open.', song), noticeText('', song), noticeText('', null)]).toEqual(['No song is open.', 'Track 2 lost its capo. Bends were dropped.', '']);
  });
});

describe('opening', () => {
  it('opens a path: busy meanwhile, transport settings sent again, the path first in the recent list', async () => {
    const { ctx, storage, log, commands } = studio();
    storage.setItem('ortle.recent', JSON.stringify(['/b.kve', '/a.kve']));
    expect(await openPath(ctx, '/a.kve')).toBe(true);
    await settle();
    expect(log).toEqual(['busy true', 'clear error', 'close menus', 'forget typing', 'recent /a.kve,/b.kve', 'busy false']);
    expect(commands()).toEqual([
      ['open_document', { path: '/a.kve' }],
      ['transport_settings', { settings: {} }],
    ]);
    expect(JSON.parse(storage.getItem('ortle.recent')!)).toEqual(['/a.kve', '/b.kve']);
  });

  it('the score window keeps no recent list', async () => {
    const { ctx, storage } = studio('arrangement');
    await openPath(ctx, '/a.kve');
    expect(storage.getItem('ortle.recent')).toBeNull();
  });

  it('a failure goes to the error notice and busy ends', async () => {
    const { ctx, fake, log } = studio();
    fake.command('open_document', () => {
      throw new Refusal('/x.kve: not a Kelvane file (missing KVE signature)');
    });
    expect(await openPath(ctx, '/x.kve')).toBe(false);
    expect(log.slice(-3)).toEqual(['forget typing', 'error /x.kve: not a Kelvane file (missing KVE signature)', 'busy false']);
  });

  it('the open dialog has the song filters and starts in the default folder', async () => {
    const { ctx, fake, commands } = studio();
    ctx.defaultFolder = () => '/home/u/Tabs';
    fake.answerDialogs('/home/u/Tabs/x.tnv');
    await openSongDialog(ctx);
    expect(fake.callsOf('dialog.open')[0]!.args).toEqual({
      multiple: false,
      defaultPath: '/home/u/Tabs',
      filters: [
        { name: 'All songs and scores', extensions: ['kve', 'tnv', 'ortle', 'gp5', 'gpx', 'gp', 'musicxml', 'xml', 'mxl', 'mid', 'midi', 'txt'] },
        { name: 'Songs', extensions: ['kve', 'tnv', 'ortle'] },
        { name: 'Kelvane song', extensions: ['kve'] },
        { name: 'Tunvale project', extensions: ['tnv', 'ortle'] },
      ],
    });
    expect(commands('open_document')).toEqual([['open_document', { path: '/home/u/Tabs/x.tnv' }]]);
  });

  it.each<[string, string, object]>([
    ['/in/Song.GP5', 'import_guitar_pro', { path: '/in/Song.GP5' }],
    ['/in/a.gpx', 'import_guitar_pro', { path: '/in/a.gpx' }],
    ['/in/score.musicxml', 'import_musicxml', { path: '/in/score.musicxml' }],
    ['/in/score.mxl', 'import_musicxml', { path: '/in/score.mxl' }],
    ['/in/take.mid', 'import_midi', { path: '/in/take.mid' }],
    ['/in/riff.txt', 'import_text_file', { path: '/in/riff.txt' }],
    ['/in/song.kve', 'open_document', { path: '/in/song.kve' }],
    ['/in.gp5/song', 'open_document', { path: '/in.gp5/song' }],
  ])('a chosen %s goes to %s', async (path, command, args) => {
    const { ctx, fake, storage, commands } = studio();
    fake.answerDialogs(path);
    await openSongDialog(ctx);
    expect(commands().filter(([name]) => name !== 'transport_settings')).toEqual([[command, args]]);
    // Only opened songs are remembered: reopening an import from the recent list would import it again.
    expect(storage.getItem('ortle.recent') !== null).toBe(command === 'open_document');
  });

  it('an import from the open dialog replaces the document, re-sends the settings and clears the notice first', async () => {
    const { ctx, fake, log, commands } = studio();
    fake.answerDialogs('/in/song.gp5');
    await openSongDialog(ctx);
    expect(log).toEqual(['busy true', 'clear error', 'close menus', 'forget typing', 'busy false']);
    expect(commands()).toEqual([
      ['import_guitar_pro', { path: '/in/song.gp5' }],
      ['transport_settings', { settings: {} }],
    ]);
  });

  it('opens recent song number n', async () => {
    const { ctx, storage, commands } = studio();
    storage.setItem('ortle.recent', JSON.stringify(['/a.kve', '/b.kve']));
    await openRecent(ctx, 1);
    await openRecent(ctx, 5);
    expect(commands('open_document')).toEqual([['open_document', { path: '/b.kve' }]]);
  });

  it('asks for the file given at start once per page, and opens it', async () => {
    const { ctx, fake, commands } = studio();
    fake.command('startup_path', () => '/home/u/given.kve');
    await openStartupPath(ctx);
    await openStartupPath(ctx);
    expect(commands('startup_path')).toHaveLength(1);
    expect(commands('open_document')).toEqual([['open_document', { path: '/home/u/given.kve' }]]);
    const none = studio();
    none.fake.command('startup_path', () => null);
    await openStartupPath(none.ctx);
    expect(none.commands('open_document')).toEqual([]);
  });

  it.each<[string, string, string, string]>([
    ['/home/u/given.gp5', 'import_guitar_pro', 'This Guitar Pro file has no notes.', 'given.gp5 could not be opened: This Guitar Pro file has no notes.'],
    ['/home/u/broken.kve', 'open_document', 'Not a readable .kve file: truncated', 'broken.kve could not be opened: Not a readable .kve file: truncated'],
  ])('the file given at start, %s, goes to %s and a refusal names it', async (path, command, reason, sentence) => {
    const { ctx, fake, log, commands } = studio();
    fake.command('startup_path', () => path);
    fake.command(command, () => {
      throw new Refusal(reason);
    });
    await openStartupPath(ctx);
    expect(commands(command)).toEqual([[command, { path }]]);
    // A refused import is marked as one: its notice ends with the next import.
    expect(log).toContain(`error ${sentence}${command === 'open_document' ? '' : ' (import)'}`);
  });

  it('a refused import leaves its notice until the next attempt, which clears it', async () => {
    const { ctx, fake, log } = studio();
    let refuse = true;
    fake.command('import_guitar_pro', () => {
      if (refuse) throw new Refusal('This Guitar Pro file has no notes.');
      return documentView({ docId: 7 });
    });
    fake.answerDialogs(['/in/empty.gp5']);
    expect(await importFlow(ctx, IMPORT_ITEMS[2]!)).toBe(false);
    expect(log.at(-2)).toBe('error This Guitar Pro file has no notes. (import)');
    refuse = false;
    log.length = 0;
    fake.answerDialogs(['/in/good.gp5']);
    expect(await importFlow(ctx, IMPORT_ITEMS[2]!)).toBe(true);
    expect(log.slice(0, 3)).toEqual(['close menus', 'busy true', 'clear error']);
    expect(log.filter((l) => l.startsWith('error'))).toEqual([]);
  });

  it('each File menu import opens its filter and replaces the document', async () => {
    const { ctx, fake, commands } = studio();
    expect(IMPORT_ITEMS.map((i) => [i.label, i.filter.name, i.filter.extensions.join(' '), i.command])).toEqual([
      ['Import MIDI…', 'MIDI file', 'mid midi', 'import_midi'],
      ['Import MusicXML…', 'MusicXML score', 'musicxml xml mxl', 'import_musicxml'],
      ['Import Guitar Pro…', 'Guitar Pro file', 'gp5 gpx gp', 'import_guitar_pro'],
      ['Import text tab…', 'Text tab', 'txt', 'import_text_file'],
    ]);
    fake.answerDialogs(['/in/song.mid']);
    expect(await importFlow(ctx, IMPORT_ITEMS[0]!)).toBe(true);
    expect(fake.callsOf('dialog.open')[0]!.args).toEqual({ multiple: false, filters: [{ name: 'MIDI file', extensions: ['mid', 'midi'] }] });
    expect(await importFlow(ctx, IMPORT_ITEMS[1]!)).toBe(false);
    expect(commands()).toEqual([
      ['import_midi', { path: '/in/song.mid' }],
      ['transport_settings', { settings: {} }],
    ]);
  });
});

describe('dropped files', () => {
  it.each<[string[], string | null]>([
    [['/a.txt'], null],
    [['/notes.txt', '/B.KVE', '/c.tnv'], '/B.KVE'],
    [['/old.ortle'], '/old.ortle'],
    [['/share.TNVPKG'], '/share.TNVPKG'],
    [[], null],
  ])('%j', (paths, chosen) => {
    if (chosen === null) expect(() => droppedSongPath(paths)).toThrow('Choose a .kve song, .tnv project or .tnvpkg package (older .ortle and .ortlepkg files also work).');
    else expect(droppedSongPath(paths)).toBe(chosen);
  });

  it('a .txt drop alone reports the sentence asking for a song', async () => {
    const { ctx, log, commands } = studio();
    expect(await new DropTaker(ctx).drop(['/a.txt'], true)).toBe(false);
    expect(log).toContain('error Error: Choose a .kve song, .tnv project or .tnvpkg package (older .ortle and .ortlepkg files also work).');
    expect(commands()).toEqual([]);
  });

  it('a package is unpacked, then its song opened', async () => {
    const { ctx, fake, commands } = studio();
    fake.command('open_package', () => ({ folder: '/cache/pkg', songPath: '/cache/pkg/song.tnv', meta: packageMeta({ title: 'x' }) }));
    expect(await new DropTaker(ctx).drop(['/d/share.tnvpkg'], true)).toBe(true);
    expect(commands().slice(0, 2)).toEqual([
      ['open_package', { path: '/d/share.tnvpkg' }],
      ['open_document', { path: '/cache/pkg/song.tnv' }],
    ]);
  });

  it('no drop is taken while inactive, with a dialog open, while changing, or during another drop', async () => {
    const { ctx, docs, commands } = studio();
    const taker = new DropTaker(ctx);
    expect(await taker.drop(['/a.kve'], false)).toBe(false);
    document.body.append(el('div', { class: 'scrim' }));
    expect(await taker.drop(['/a.kve'], true)).toBe(false);
    document.body.replaceChildren();
    const held = docs.hold('open_document');
    const first = taker.drop(['/a.kve'], true);
    await settle();
    expect(taker.accepts(true)).toBe(false);
    expect(await taker.drop(['/b.kve'], true)).toBe(false);
    held.resolve();
    expect(await first).toBe(true);
    expect(commands('open_document')).toEqual([['open_document', { path: '/a.kve' }]]);
  });

  it('a song dragged from a browser list carries its path', () => {
    const data = (types: string[], value: string) => ({ types, getData: (t: string) => (types.includes(t) ? value : '') });
    expect(songDragPath(data(['text/tunvale-song'], '/lib/a.kve'))).toBe('/lib/a.kve');
    expect(songDragPath(data(['text/plain'], '/lib/a.kve'))).toBeNull();
    expect(songDragPath(data(['text/tunvale-song'], ''))).toBeNull();
  });
});

describe('a file sent from outside', () => {
  const state = (fields: object = {}) => ({ studioShown: true, busy: false, changingDocument: false, dialogOpen: false, ...fields });

  it.each<[object, string]>([
    [{}, 'open'],
    [{ dialogOpen: true }, 'notice'],
    [{ busy: true }, 'notice'],
    [{ changingDocument: true }, 'notice'],
    [{ studioShown: false, dialogOpen: true }, 'navigate'],
  ])('%j: %s', (fields, decision) => {
    expect(fileRequestDecision(state(fields))).toBe(decision);
  });

  it('during a dialog shows "The system requested: " with the path, and opens it on request', async () => {
    const { ctx, fake, commands } = studio();
    const requests = new FileRequests(ctx);
    const stop = requests.follow(() => state({ dialogOpen: true }));
    await settle();
    fake.backEndEmit('open-file', '/home/u/sent.kve');
    await settle();
    expect(requests.requested).toBe('/home/u/sent.kve');
    const onOpen = vi.fn(() => requests.openRequested());
    const shown = await render(<FileRequestNotice path={requests.requested!} busy={false} onOpen={onOpen} onDismiss={() => requests.dismiss()} />);
    expect(shown.container.querySelector('.notice span')!.textContent).toBe('The system requested: /home/u/sent.kve');
    const [open, dismiss] = Array.from(shown.container.querySelectorAll('button'));
    expect([open!.textContent, dismiss!.textContent]).toEqual(['Open requested file', 'Dismiss request']);
    await act(async () => open!.click());
    await settle();
    expect(requests.requested).toBeNull();
    expect(commands('open_document')).toEqual([['open_document', { path: '/home/u/sent.kve' }]]);
    await shown.unmount();
    stop();
  });

  it('while another destination shows, asks for the Studio and opens the path once it is active', async () => {
    const { ctx, commands } = studio();
    const requests = new FileRequests(ctx);
    const asked: unknown[] = [];
    const onNavigate = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('tunvale-navigate', onNavigate);
    requests.request('/x.kve', state({ studioShown: false }));
    window.removeEventListener('tunvale-navigate', onNavigate);
    expect(asked).toEqual(['Studio']);
    expect(commands()).toEqual([]);
    requests.studioActivated();
    requests.studioActivated();
    await settle();
    expect(commands('open_document')).toEqual([['open_document', { path: '/x.kve' }]]);
  });

  it('shows open-file-error in the error notice and ignores what is not a path', async () => {
    const { ctx, fake, log, commands } = studio();
    const stop = new FileRequests(ctx).follow(() => state());
    await settle();
    fake.backEndEmit('open-file-error', 'The second start gave no file.');
    fake.backEndEmit('open-file', '');
    await settle();
    expect(log).toEqual(['error The second start gave no file.']);
    expect(commands()).toEqual([]);
    stop();
  });
});

describe('save, undo, copy and paste', () => {
  it('save forgets the typing state, closes menus and shows a refusal', async () => {
    const { ctx, client, fake, log } = studio();
    await client.open('/a.kve');
    await client.edit([{ op: 'setNote', track: 0, space: 0, string: 0, value: { fret: 5 } }]);
    fake.answerDialogs('/a.txt');
    await saveFlow(ctx, true);
    expect(log).toEqual(['forget typing', 'close menus', 'forget typing', 'error Error: Choose a filename ending in .tnv to keep the project, or .kve for tablature only. (save)']);
    log.length = 0;
    // A cancelled Save As leaves the notice; the save that writes the file clears it.
    fake.answerDialogs(null);
    await saveFlow(ctx, true);
    expect(log).toEqual(['forget typing', 'close menus']);
    fake.answerDialogs('/s/a.kve');
    await saveFlow(ctx, true);
    expect(log).toEqual(['forget typing', 'close menus', 'forget typing', 'close menus', 'end save notice']);
  });

  it('copy and cut need a selection; paste goes to the cursor', async () => {
    const { ctx, client, log, commands } = studio();
    expect(await clipboardFlow(ctx, 'paste', { span: null, track: 0, at: 0 })).toBe(false);
    await client.open('/a.kve');
    expect(await clipboardFlow(ctx, 'copy', { span: null, track: 0, at: 3 })).toBe(true);
    expect(log).toEqual(['error Select track spaces with Shift + movement before copying or cutting.']);
    await clipboardFlow(ctx, 'cut', { span: { tracks: [0, 1], from: 2, to: 10 }, track: 0, at: 3 });
    await clipboardFlow(ctx, 'paste', { span: null, track: 1, at: 12 });
    expect(commands().slice(1)).toEqual([
      ['copy_plain', { tracks: [0, 1], from: 2, to: 10, cut: true }],
      ['paste_plain', { track: 1, at: 12 }],
    ]);
  });
});

describe('following the back end', () => {
  it('refetches on document-changed and ignores its own stamp', async () => {
    const { ctx, fake, client, docs, commands } = studio();
    await client.open('/a.kve');
    const stop = followDocument(ctx);
    await settle();
    fake.backEndEmit('document-changed', { docId: client.document!.status.docId, stamp: client.document!.status.stamp, shared: false });
    await settle();
    expect(commands('current_document')).toEqual([]);
    const later = docs.change();
    fake.backEndEmit('document-changed', { docId: later.status.docId, stamp: later.status.stamp, shared: true });
    await settle(40);
    expect(commands('current_document')).toHaveLength(1);
    expect(client.document!.status.stamp).toBe(later.status.stamp);
    stop();
  });

  it("a window's own edit, announced before its reply as the back end does, fetches nothing; another window's edit fetches once", async () => {
    const { ctx, fake, client, docs } = studio();
    await client.open('/a.kve');
    const scoreShell = fake.openWindow('arrangement');
    const score = new DocumentClient(scoreShell);
    await score.sync(null);
    const stops = [followDocument(ctx), followDocument({ ...ctx, shell: scoreShell, client: score })];
    await settle();
    // The back end sends document-changed while it runs the command, before the answer.
    fake.command('edit', async () => {
      const next = docs.change();
      fake.backEndEmit('document-changed', { docId: next.status.docId, stamp: next.status.stamp, shared: false });
      await settle();
      return next;
    });
    const fetches = (label: string) => fake.calls.filter((c) => c.window === label && c.name === 'current_document').length;
    const before = { main: fetches('main'), score: fetches('arrangement') };
    await client.edit([{ op: 'setNote', track: 0, space: 0, string: 0, value: { fret: 5 } }]);
    await settle(40);
    expect([fetches('main') - before.main, fetches('arrangement') - before.score]).toEqual([0, 1]);
    expect(score.document!.status.stamp).toBe(client.document!.status.stamp);
    await score.edit([{ op: 'setNote', track: 0, space: 1, string: 0, value: { fret: 7 } }]);
    await settle(40);
    expect([fetches('main') - before.main, fetches('arrangement') - before.score]).toEqual([1, 1]);
    expect(client.document!.status.stamp).toBe(score.document!.status.stamp);
    stops.forEach((stop) => stop());
  });

  it('a score window loads the document at start and asks for the cursor', async () => {
    const { ctx, fake, docs } = studio('arrangement');
    docs.doc = documentView({ docId: 3, stamp: 'm1' });
    const asks: unknown[] = [];
    await fake.shellFor('arrangement').listen('tunvale-cursor-ask', (e) => asks.push(e.payload));
    await secondaryWindowStart(ctx);
    await settle();
    expect(asks).toEqual([{ from: 'arrangement', data: null }]);
    const empty = studio('mixer');
    await empty.fake.shellFor('mixer').listen('tunvale-cursor-ask', (e) => asks.push(e.payload));
    await secondaryWindowStart(empty.ctx);
    await settle();
    expect(asks).toHaveLength(1);
  });
});

describe('the exit', () => {
  it('asks to leave, then destroys the main window; one exit at a time', async () => {
    const { ctx, fake, client } = studio();
    await client.open('/a.kve');
    await client.edit([{ op: 'setNote', track: 0, space: 0, string: 0, value: { fret: 5 } }]);
    const exit = new ExitFlow(ctx);
    fake.answerDialogs('Discard');
    await Promise.all([exit.exit(), exit.exit()]);
    expect(fake.callsOf('dialog.message')).toHaveLength(1);
    expect(fake.has('main')).toBe(false);
  });

  it('stays when the question is cancelled', async () => {
    const { ctx, fake, client } = studio();
    await client.open('/a.kve');
    await client.edit([{ op: 'setNote', track: 0, space: 0, string: 0, value: { fret: 5 } }]);
    await new ExitFlow(ctx).exit();
    expect(fake.has('main')).toBe(true);
  });

  it('says so when the window cannot be destroyed', async () => {
    const { ctx, shell, log } = studio();
    vi.spyOn(shell, 'destroy').mockRejectedValue('window.destroy is not allowed in window main.');
    await new ExitFlow(ctx).exit();
    expect(log).toEqual([
      'error The app is missing its window-close permission. Your document remains open; save your work before exiting the development process.',
    ]);
  });

  it('follows the close button and the other windows’ File > Exit', async () => {
    const { ctx, fake } = studio();
    const score = fake.openWindow('arrangement');
    const stop = new ExitFlow(ctx).follow();
    await settle();
    expect(fake.windowState('main')!.interceptClose).toBe(true);
    await score.emit('tunvale-exit', { from: 'arrangement', data: null });
    await settle(40);
    expect(fake.has('main')).toBe(false);
    stop();
  });
});

describe('a new song', () => {
  it('is made by the main window, busy meanwhile, with the transport settings sent again', async () => {
    const { ctx, log, commands } = studio();
    expect(await createSong(ctx, { bars: 8, spaces: 12 })).toBe(true);
    expect(commands('new_document')).toEqual([['new_document', { bars: 8, spaces: 12 }]]);
    expect(commands('transport_settings')).toEqual([['transport_settings', { settings: {} }]]);
    expect(log).toEqual(['busy true', 'clear error', 'busy false']);
  });

  it('from the score or mixer window’s dialog is made by the main window, which asks to save first', async () => {
    const main = studio();
    const score = main.fake.openWindow('arrangement');
    const scoreCtx = { ...main.ctx, shell: score, role: 'arrangement' as StudioRole };
    await main.client.open('/a.kve');
    await main.client.edit([{ op: 'setNote', track: 0, space: 0, string: 0, value: { fret: 5 } }]);
    const before = main.client.document!.status.docId;
    const stop = followNewSongAsks(main.ctx);
    await settle();
    main.fake.answerDialogs('Discard');
    askNewSong(scoreCtx, { bars: 4, spaces: 16 });
    await settle(40);
    expect(main.commands('new_document')).toEqual([['new_document', { bars: 4, spaces: 16 }]]);
    expect(main.fake.callsOf('dialog.message')).toHaveLength(1);
    expect(main.client.document!.status.docId).not.toBe(before);
    stop();
  });

  it('takes only whole bar counts and lengths in the dialog’s ranges', () => {
    expect(readNewSongAsk({ bars: 32, spaces: 16 })).toEqual({ bars: 32, spaces: 16 });
    for (const bad of [null, 'x', {}, { bars: 0, spaces: 16 }, { bars: 1001, spaces: 16 }, { bars: 2.5, spaces: 16 }, { bars: 4, spaces: 0 }, { bars: 4, spaces: 65 }, { bars: '4', spaces: 16 }])
      expect(readNewSongAsk(bad)).toBeNull();
  });
});

describe('the notices', () => {
  it('show the upgrade notice with Dismiss, an error with ×, and warnings without a button', async () => {
    const song = documentView({ warnings: ['One.', 'Two.'] }).song;
    const shown = await render(
      <>
        <UpgradeNotice text="This older song will be saved in version 2.03 format." onDismiss={() => {}} />
        <ErrorNotice error="" song={song} onDismiss={() => {}} />
        <ErrorNotice error="Error: Open or create a song first." song={song} onDismiss={() => {}} />
        <UpgradeNotice text="" onDismiss={() => {}} />
      </>,
    );
    const notices = Array.from(shown.container.querySelectorAll('.notice'));
    expect(notices.map((n) => [n.getAttribute('role'), n.querySelector('span')!.textContent, n.querySelector('button')?.getAttribute('aria-label') ?? n.querySelector('button')?.textContent ?? null])).toEqual([
      ['status', 'This older song will be saved in version 2.03 format.', 'Dismiss'],
      ['status', 'One. Two.', null],
      ['alert', 'Error: Open or create a song first.', 'Dismiss error'],
    ]);
    await shown.unmount();
  });
});
