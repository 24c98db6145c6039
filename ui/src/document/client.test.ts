import { describe, expect, it, vi } from 'vitest';
import type { EditOperation } from '../generated/commands';
import { errorText } from '../shell/client';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { DocumentClient, inFolder, suggestedName, viewOf } from './client';
import { documentView, FakeDocuments, type DocumentFields } from './testing/documents';

function setup(opened: (path: string | null) => DocumentFields = () => ({})) {
  const fake = new FakeShell();
  const shell = fake.openWindow('main');
  const docs = new FakeDocuments(fake, opened);
  const changes: Array<[string, boolean]> = [];
  const client = new DocumentClient(shell, { onChange: (view, isNew) => changes.push([view.status.stamp, isNew]) });
  const commands = (name?: string) => fake.calls.filter((c) => c.kind === 'command' && (name === undefined || c.name === name));
  return { fake, shell, docs, client, changes, commands };
}

async function opened(path = '/songs/a.kve', fields: DocumentFields = {}) {
  const s = setup(() => fields);
  await s.client.open(path);
  return s;
}

const rejection = (p: Promise<unknown>) => p.then(() => 'resolved', (failure: unknown) => errorText(failure));
const setNote = (fret: number): EditOperation => ({ op: 'setNote', track: 0, space: 0, string: 0, value: { fret } });

describe('the queue', () => {
  it('runs operations one at a time in the order asked; a failure does not stop it', async () => {
    const { client, docs, fake, commands } = await opened();
    fake.command('undo', () => {
      throw new Refusal('Nothing to undo.');
    });
    const held = docs.hold('edit');
    const first = client.edit([setNote(1)]);
    const second = rejection(client.undo());
    const third = client.edit([setNote(2)]);
    expect(client.busy).toBe(true);
    await settle();
    expect(commands().map((c) => c.name)).toEqual(['open_document', 'edit']);
    held.resolve();
    await first;
    expect(await second).toBe('Nothing to undo.');
    await third;
    expect(commands().map((c) => c.name)).toEqual(['open_document', 'edit', 'undo', 'edit']);
    expect(client.busy).toBe(false);
  });

  it.each<[string, (c: DocumentClient) => Promise<unknown>]>([
    ['edit', (c) => c.edit([setNote(1)])],
    ['undo', (c) => c.undo()],
    ['copy', (c) => c.copyPlain([0], 0, 4)],
    ['paste', (c) => c.pastePlain(0, 0)],
    ['a command', (c) => c.command({ name: 'transpose_song', args: { semitones: 2 } })],
  ])('%s without a document is refused', async (_name, op) => {
    const { client, commands } = setup();
    expect(await rejection(op(client))).toBe('Error: Open or create a song first.');
    expect(commands()).toEqual([]);
  });

  it('edits and saves asked while a document is being opened are refused at once', async () => {
    const { client, docs, commands } = await opened();
    const held = docs.hold('open_document');
    const opening = client.open('/songs/b.kve');
    expect(client.changingDocument).toBe(true);
    expect(await rejection(client.edit([setNote(1)]))).toBe('Error: Finish opening or closing the document before editing.');
    expect(await rejection(client.save())).toBe('Error: Finish opening or closing the document before saving.');
    held.resolve();
    expect(await opening).toBe(true);
    expect(client.changingDocument).toBe(false);
    expect(commands().map((c) => c.name)).toEqual(['open_document', 'open_document']);
  });
});

describe('joining typed edits', () => {
  it.each<[string, (c: DocumentClient, d: FakeDocuments) => Promise<unknown>, boolean]>([
    ['right after opening', async () => {}, false],
    ['after an edit', (c) => c.edit([setNote(1)]), true],
    ['after an edit and an undo', async (c) => {
      await c.edit([setNote(1)]);
      await c.undo();
    }, false],
    ['after an edit and a save', async (c) => {
      await c.edit([setNote(1)]);
      await c.save();
    }, false],
    ['after an edit and a refetch', async (c, d) => {
      await c.edit([setNote(1)]);
      const elsewhere = d.change();
      await c.sync({ docId: elsewhere.status.docId, stamp: elsewhere.status.stamp });
    }, false],
    ['after an edit and a paste', async (c) => {
      await c.edit([setNote(1)]);
      await c.pastePlain(0, 0);
    }, false],
    ['after an edit and a new document', async (c) => {
      await c.edit([setNote(1)]);
      await c.create(null, null);
    }, false],
  ])('%s a joining edit merges: %s', async (_name, before, merges) => {
    const { client, docs, commands } = await opened('/songs/a.kve');
    await before(client, docs);
    await client.edit([setNote(2)], true);
    expect(commands('edit').at(-1)!.args).toEqual({ edits: [setNote(2)], merge: merges });
  });

  it('an edit that is not asked to join never merges', async () => {
    const { client, commands } = await opened();
    await client.edit([setNote(1)]);
    await client.edit([setNote(2)]);
    expect(commands('edit').map((c) => c.args.merge)).toEqual([false, false]);
    expect(client.canJoinEdit).toBe(true);
  });

  it('an edit queued behind an undo does not join the edit before the undo', async () => {
    const { client, docs, commands } = await opened();
    const held = docs.hold('edit');
    const a = client.edit([setNote(1)]);
    const b = client.undo();
    const c = client.edit([setNote(2)], true);
    held.resolve();
    await Promise.all([a, b, c]);
    expect(commands('edit').map((x) => x.args.merge)).toEqual([false, false]);
  });
});

describe('following document-changed', () => {
  it('an announcement the copy is at calls nothing', async () => {
    const { client, commands } = await opened();
    const { docId, stamp } = client.document!.status;
    expect(await client.sync({ docId, stamp })).toBe(false);
    await settle();
    expect(commands('current_document')).toEqual([]);
  });

  it('ten announcements during an edit lead to one refetch after it', async () => {
    const { client, docs, commands, changes } = await opened();
    const held = docs.hold('edit');
    const edit = client.edit([setNote(1)]);
    await settle();
    const syncs: Array<Promise<boolean>> = [];
    for (let i = 0; i < 10; i++) {
      const elsewhere = docs.change();
      syncs.push(client.sync({ docId: elsewhere.status.docId, stamp: elsewhere.status.stamp }));
    }
    expect(commands('current_document')).toEqual([]);
    held.resolve();
    await edit;
    expect(new Set(await Promise.all(syncs)).size).toBe(1);
    expect(commands().map((c) => c.name)).toEqual(['open_document', 'edit', 'current_document']);
    expect(client.document!.status.stamp).toBe(docs.doc!.status.stamp);
    expect(changes.at(-1)).toEqual([docs.doc!.status.stamp, false]);
    // Later announcements start a refetch of their own.
    const later = docs.change();
    expect(await client.sync({ docId: later.status.docId, stamp: later.status.stamp })).toBe(true);
    expect(commands('current_document')).toHaveLength(2);
  });

  it('a queued refetch checks again when it runs: an edit that brought the copy there leaves nothing to fetch', async () => {
    const { client, docs, commands } = await opened();
    const held = docs.hold('edit');
    const edit = client.edit([setNote(1)]);
    await settle();
    const next = `${docs.doc!.status.docId}:1:`;
    const sync = client.sync({ docId: docs.doc!.status.docId, stamp: 'pending' });
    held.resolve();
    const view = await edit;
    expect(view.status.stamp.startsWith(next)).toBe(true);
    // The edit's own announcement arrives while the refetch waits.
    const again = client.sync({ docId: view.status.docId, stamp: view.status.stamp });
    expect(await again).toBe(false);
    expect(await sync).toBe(false);
    expect(commands('current_document')).toEqual([]);
  });

  it.each<[string, (d: FakeDocuments) => unknown, boolean, boolean | null]>([
    ['a null reply changes nothing', () => null, false, null],
    ['a reply at the copy changes nothing', (d) => d.doc, false, null],
    ['a reply of another document is new', () => documentView({ docId: 9, stamp: 'x' }), true, true],
    ['a reply of the same document is an update', (d) => ({ ...d.doc!, status: { ...d.doc!.status, stamp: 'later' } }), true, false],
  ])('%s', async (_name, reply, changed, isNew) => {
    const { client, docs, fake, changes } = await opened();
    fake.command('current_document', () => reply(docs));
    const before = changes.length;
    expect(await client.sync({ docId: 1, stamp: 'announced' })).toBe(changed);
    expect(changes.length - before).toBe(changed ? 1 : 0);
    if (isNew !== null) expect(changes.at(-1)![1]).toBe(isNew);
  });

  it('a start-up refetch without an announcement loads the document as new', async () => {
    const { client, docs, changes, fake } = setup();
    docs.doc = documentView({ docId: 4, stamp: 'm1' });
    expect(await client.sync(null)).toBe(true);
    expect(changes).toEqual([['m1', true]]);
    fake.command('current_document', () => {
      throw new Refusal('The document is locked.');
    });
    expect(await rejection(client.sync({ docId: 4, stamp: 'm2' }))).toBe('The document is locked.');
    docs.doc = documentView({ docId: 4, stamp: 'm2' });
    fake.command('current_document', () => docs.doc);
    expect(await client.sync({ docId: 4, stamp: 'm2' })).toBe(true);
  });
});

describe('mutations', () => {
  it('refuses to paste 3 clipboard tracks at the last of 4', async () => {
    const { client, docs, commands } = await opened('/a.kve', { tracks: 4 });
    docs.change({ clipboardTracks: 3 }, false);
    expect(await client.sync(null)).toBe(true);
    expect(await rejection(client.pastePlain(3, 8))).toBe(
      'Error: The clipboard contains 3 tracks, but only 1 fit here. Choose an earlier destination track to paste the complete selection.',
    );
    await client.pastePlain(1, 8);
    expect(commands('paste_plain').map((c) => c.args)).toEqual([{ track: 1, at: 8 }]);
  });

  it('sends copies of the track list and takes the document from an update field', async () => {
    const { client, fake, commands } = await opened();
    const tracks = [0, 1];
    const copying = client.copyPlain(tracks, 2, 6, true);
    tracks.push(5);
    await copying;
    expect(commands('copy_plain')[0]!.args).toEqual({ tracks: [0, 1], from: 2, to: 6, cut: true });
    fake.command('transpose_song', () => ({ moved: 3, refingered: 1, dropped: 0, update: documentView({ docId: 1, stamp: 'transposed' }) }));
    const reply = await client.command({ name: 'transpose_song', args: { tracks: null, semitones: 2, useCapo: false } });
    expect(reply).toMatchObject({ moved: 3 });
    expect(client.document!.status.stamp).toBe('transposed');
  });

  it.each([
    ['a whole reply', { moved: 3, refingered: 1, dropped: 0 }, null, 'transposed'],
    ['a count of another type', { moved: '3', refingered: 1, dropped: 0 }, 'reply.moved', 'transposed'],
    ['a count missing', { moved: 3, dropped: 0 }, 'reply.refingered', 'transposed'],
  ])('command reads %s against its declaration, the document taken either way', async (_, fields, wrong, stamp) => {
    const { client, fake } = await opened();
    fake.command('transpose_song', () => ({ ...fields, update: documentView({ docId: 1, stamp: 'transposed' }) }));
    const sent = client.command({ name: 'transpose_song', args: { tracks: null, semitones: 2, useCapo: false } });
    if (wrong === null) expect((await sent).moved).toBe(3);
    else expect(await rejection(sent)).toContain(`${wrong} should be`);
    expect(client.document!.status.stamp).toBe(stamp);
  });

  it('reads a reply without a document as a failure of the edit', async () => {
    const { client, fake } = await opened();
    fake.command('edit', () => ({ ok: true }));
    expect(await rejection(client.edit([setNote(1)]))).toBe('Error: The reply held no document.');
    expect(viewOf(null)).toBeNull();
  });
});

describe('leaving a changed document', () => {
  it.each<[string, unknown[], boolean, string[]]>([
    ['Save saves, then opens', ['Save'], true, ['edit', 'save', 'open_document']],
    ['a platform Yes saves too', ['Yes'], true, ['edit', 'save', 'open_document']],
    ['Discard opens without saving', ['Discard'], true, ['edit', 'open_document']],
    ['a platform No discards too', ['No'], true, ['edit', 'open_document']],
    ['Cancel stays', ['Cancel'], false, ['edit']],
    ['closing the question stays', [null], false, ['edit']],
  ])('%s', async (_name, answers, replaced, names) => {
    const { client, fake, commands } = await opened('/songs/a.kve');
    await client.edit([setNote(1)]);
    fake.answerDialogs(...answers);
    expect(await client.open('/songs/b.kve')).toBe(replaced);
    expect(commands().slice(1).map((c) => c.name)).toEqual(names);
    expect(fake.callsOf('dialog.message')[0]!.args).toMatchObject({
      message: 'Save your changes before continuing?',
      title: 'Unsaved changes',
      kind: 'warning',
      buttons: 'yes_no_cancel',
      okLabel: 'Save',
      noLabel: 'Discard',
      cancelLabel: 'Cancel',
    });
  });

  it('stays when Save leaves the document changed (Save As cancelled)', async () => {
    const { client, fake, commands } = await opened('/songs/a.kve', { projectOnly: true });
    await client.edit([setNote(1)]);
    fake.answerDialogs('Save', null);
    expect(await client.open('/songs/b.kve')).toBe(false);
    expect(commands().slice(1).map((c) => c.name)).toEqual(['edit']);
  });

  it('asks nothing for a clean document, and the exit asks the same question', async () => {
    const { client, fake } = await opened();
    expect(await client.open('/songs/b.kve')).toBe(true);
    expect(await client.close()).toBe(true);
    await client.edit([setNote(1)]);
    fake.answerDialogs('Cancel');
    expect(await client.close()).toBe(false);
    expect(fake.callsOf('dialog.message')).toHaveLength(1);
  });

  it('a new document is new even with the same docId, and clears the join', async () => {
    const { client, changes, fake } = await opened();
    await client.edit([setNote(1)]);
    expect(client.canJoinEdit).toBe(true);
    fake.command('import_midi', () => documentView({ docId: client.document!.status.docId, stamp: 'imported' }));
    fake.answerDialogs('Discard');
    expect(await client.replace({ name: 'import_midi', args: { path: '/x.mid' } })).toBe(true);
    expect(changes.at(-1)![1]).toBe(true);
    expect(client.canJoinEdit).toBe(false);
  });
});

describe('saving', () => {
  it.each<[string, DocumentFields, boolean, unknown[], string | null, string[], string | null, unknown]>([
    ['a song with a path saves in place', { path: '/s/a.kve' }, false, [], null, [], null, true],
    ['Save As is asked for', { path: '/s/a.kve' }, true, ['/s/b.kve'], 'a.kve', ['Kelvane song', 'Tunvale project'], '/s/b.kve', true],
    ['a new song has no path', {}, false, ['/s/new.kve'], 'Untitled.kve', ['Kelvane song', 'Tunvale project'], '/s/new.kve', true],
    ['a project-only song in a .kve file goes through Save As as a project', { path: '/s/My Song.kve', projectOnly: true }, false, ['/s/My Song.tnv'], 'My Song.tnv', ['Tunvale project', 'Kelvane song'], '/s/My Song.tnv', true],
    ['a project-only document in an older project file saves in place', { path: '/s/old.ORTLE', projectOnly: true }, false, [], null, [], null, true],
    ['a project goes through Save As as a project', { path: '/s/b.tnv' }, true, ['/s/c.TNV'], 'b.tnv', ['Tunvale project', 'Kelvane song'], '/s/c.TNV', true],
    ['cancelling changes nothing', { path: '/s/a.kve' }, true, [null], 'a.kve', ['Kelvane song', 'Tunvale project'], 'none', false],
    ['a .txt name is refused', {}, false, ['/s/a.txt'], 'Untitled.kve', ['Kelvane song', 'Tunvale project'], 'none', 'Error: Choose a filename ending in .tnv to keep the project, or .kve for tablature only.'],
    ['a project-only document saved as .kve asks first; Save .kve saves', { path: '/s/p.tnv', projectOnly: true }, true, ['/s/p.kve', true], 'p.tnv', ['Tunvale project', 'Kelvane song'], '/s/p.kve', true],
    ['a project-only document saved as .kve asks first; Cancel stops', { path: '/s/p.tnv', projectOnly: true }, true, ['/s/p.KVE', false], 'p.tnv', ['Tunvale project', 'Kelvane song'], 'none', false],
  ])('%s', async (_name, fields, saveAs, answers, suggested, filters, savedTo, result) => {
    const { client, fake, commands } = await opened(fields.path ?? (null as never), fields);
    await client.edit([setNote(1)]);
    fake.answerDialogs(...answers);
    const outcome = await client.save(saveAs).then((clean) => clean, (failure: unknown) => errorText(failure));
    expect(outcome).toBe(result);
    const dialog = fake.callsOf('dialog.save')[0];
    expect(dialog ? [dialog.args.defaultPath, (dialog.args.filters as Array<{ name: string }>).map((f) => f.name)] : [null, []]).toEqual([suggested, filters]);
    const saves = commands('save');
    expect(savedTo === 'none' ? saves : saves.map((c) => c.args.path)).toEqual(savedTo === 'none' ? [] : [savedTo]);
    const question = fake.callsOf('dialog.message')[0];
    expect(question?.args ?? null).toEqual(
      answers.length === 2
        ? {
            message:
              'This .kve file will not preserve per-note velocities or Tunvale project settings, including track names, sounds, effects and automation. Save as .tnv to keep them. Continue saving this .kve file?',
            title: 'Save tablature only?',
            kind: 'warning',
            buttons: 'ok_cancel',
            okLabel: 'Save .kve',
            cancelLabel: 'Cancel',
          }
        : null,
    );
  });

  it('takes the reply status and gives the song its path', async () => {
    const { client, fake } = await opened(null as never);
    await client.edit([setNote(1)]);
    client.defaultFolder = () => '/home/u/Music//';
    fake.answerDialogs('/home/u/Music/Untitled.kve');
    expect(await client.save()).toBe(true);
    expect(fake.callsOf('dialog.save')[0]!.args.defaultPath).toBe('/home/u/Music/Untitled.kve');
    expect(client.document!.status).toMatchObject({ path: '/home/u/Music/Untitled.kve', dirty: false });
    expect(client.document!.song.path).toBe('/home/u/Music/Untitled.kve');
  });

  it.each<[string | null, boolean, string]>([
    ['/a/b/Live Take.kve', false, 'Live Take.kve'],
    ['/a/b/Live Take.KVE', true, 'Live Take.tnv'],
    ['/a/Set.ortle', true, 'Set.tnv'],
    ['/a/notes.txt', false, 'notes.txt.kve'],
    ['/a/.kve', false, 'Untitled.kve'],
    [null, true, 'Untitled.tnv'],
  ])('suggests a name for %j', (path, project, name) => {
    expect(suggestedName(path, project)).toBe(name);
  });

  it('places the name in the default folder with one separator', () => {
    expect([inFolder('/home/u/Music', 'a.kve'), inFolder('/home/u/Music///', 'a.kve'), inFolder('/', 'a.kve')]).toEqual(['/home/u/Music/a.kve', '/home/u/Music/a.kve', '/a.kve']);
  });

  it('without a document there is nothing to save', async () => {
    const { client } = setup();
    expect(await client.save()).toBe(false);
  });
});

describe('notifications', () => {
  it('tell subscribers about busy, changing and every accepted document', async () => {
    const { client } = setup();
    const heard = vi.fn();
    client.subscribe(heard);
    await client.open('/a.kve');
    expect(heard.mock.calls.length).toBeGreaterThanOrEqual(3);
    expect(client.version).toBe(heard.mock.calls.length);
  });
});

describe('a project write with no reply', () => {
  it('runs in the queue after what was asked before, with the status read in the same turn', async () => {
    const { client, docs, fake, commands, changes } = await opened();
    fake.command('set_effect_param', () => {
      docs.change();
      return null;
    });
    const held = docs.hold('edit');
    const edit = client.edit([setNote(1)]);
    const write = client.run({ name: 'set_effect_param', args: { track: 0, slot: 0, param: 'gain', value: 1 } });
    const undo = client.undo();
    await settle();
    held.resolve();
    await Promise.all([edit, write, undo]);
    expect(commands().map((c) => c.name)).toEqual(['open_document', 'edit', 'set_effect_param', 'document_status', 'undo']);
    expect(client.document!.status.stamp).toBe(docs.doc!.status.stamp);
    expect(changes.length).toBe(4);
  });

  it.each<[string, (t: Awaited<ReturnType<typeof opened>>) => Promise<unknown>, string, string[], number]>([
    ['a status that cannot be read', async (t) => t.fake.command('document_status', () => {
      throw new Refusal('gone');
    }), 'Error: Document unavailable', ['set_view_state', 'document_status'], 0],
    ['a refused write', async (t) => t.fake.command('set_view_state', () => {
      throw new Refusal('The view state is not valid.');
    }), 'The view state is not valid.', ['set_view_state'], 0],
    // A project change need not move the stamp: the status is taken all the same, for the followers to read the project.
    ['a status that did not move', async () => undefined, 'resolved', ['set_view_state', 'document_status'], 1],
  ])('%s', async (_name, arrange, outcome, sent, taken) => {
    const t = await opened();
    t.fake.command('set_view_state', () => null);
    await arrange(t);
    const before = t.changes.length;
    t.fake.calls.length = 0;
    expect(await rejection(t.client.run({ name: 'set_view_state', args: { view: {} } }))).toBe(outcome);
    expect(t.commands().map((c) => c.name)).toEqual(sent);
    expect(t.changes.length - before).toBe(taken);
  });

  it('without a document runs the command alone, and is refused while a document is being opened', async () => {
    const { client, fake, docs, commands } = setup();
    fake.command('set_view_state', () => null);
    await client.run({ name: 'set_view_state', args: { view: {} } });
    expect(commands().map((c) => c.name)).toEqual(['set_view_state']);
    const held = docs.hold('open_document');
    const opening = client.open('/songs/b.kve');
    expect(await rejection(client.run({ name: 'set_view_state', args: { view: {} } }))).toBe(`Error: ${'Finish opening or closing the document before editing.'}`);
    held.resolve();
    await opening;
  });
});
