// @vitest-environment node
// The document client against the real command bodies, through tools/command-driver. A test whose
// commands the program does not have yet skips and names them.

import { copyFileSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it, type TestContext } from 'vitest';
import type { Shell } from '../shell/client';
import { REPO_ROOT, type DriverTransport } from '../testing/commandDriver';
import { contractDrivers } from '../testing/driverContract';
import { DocumentClient } from './client';
import type { DocumentChanged, EditOperation } from '../generated/commands';
import type { DocumentView } from './types';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');

interface Contract {
  shell: Shell;
  transport: DriverTransport;
  client: DocumentClient;
  /** A copy of the test song in the driver's scratch folder. */
  song: string;
  announced: DocumentChanged[];
}

const startDriver = contractDrivers();

/** Starts the driver with the commands a test needs, or skips the test naming what it waits for. */
async function contract(ctx: TestContext, needs: string[]): Promise<Contract> {
  const { shell, transport } = await startDriver(ctx, needs);
  const song = path.join(transport.home, 'song.kve');
  copyFileSync(SONG, song);
  const announced: DocumentChanged[] = [];
  await shell.listen<DocumentChanged>('document-changed', (e) => announced.push(e.payload));
  return { shell, transport, client: new DocumentClient(shell), song, announced };
}

const setNote = (fret: number, space = 0): EditOperation => ({ op: 'setNote', track: 0, space, string: 0, value: { fret } });
const notes = (view: DocumentView | null) => JSON.stringify(view?.song.tracks[0]?.notes ?? null);

describe('the document commands through the client', () => {
  it('open gives the song and a clean status with its identity', async (ctx) => {
    const { client, song } = await contract(ctx, ['open_document']);
    expect(await client.open(song)).toBe(true);
    const { status, song: opened } = client.document!;
    expect(status).toMatchObject({ path: song, dirty: false, canUndo: false, canRedo: false, clipboardTracks: 0 });
    // The back end numbers its documents 1, 2, 3 … for the life of the process.
    const id: unknown = status.docId;
    expect(Number.isInteger(id) && (id as number) > 0).toBe(true);
    expect(typeof status.stamp === 'string' && status.stamp !== '').toBe(true);
    expect(Number.isInteger(status.revision)).toBe(true);
    expect(opened.tracks.length).toBeGreaterThan(0);
    expect(opened.tracks[0]!.x).toHaveLength(opened.tracks[0]!.spaceCount + 1);
  });

  it('two digits typed on one cell make one undo step', async (ctx) => {
    const { client, transport, song } = await contract(ctx, ['open_document', 'edit', 'undo']);
    await client.open(song);
    const before = notes(client.document);
    await client.edit([setNote(1)]);
    await client.edit([setNote(12)], true);
    // The probe of contract() is among the calls sent.
    expect(transport.sentOf('edit').filter((args) => args !== 'probe')).toEqual([
      { edits: [setNote(1)], merge: false },
      { edits: [setNote(12)], merge: true },
    ]);
    const undone = await client.undo();
    expect(notes(undone)).toBe(before);
    expect(undone.status.canUndo).toBe(false);
  });

  it('no edit merges into a step at the saved revision', async (ctx) => {
    const { client, shell, song } = await contract(ctx, ['open_document', 'edit', 'save', 'undo']);
    await client.open(song);
    // The song holds fret 3 there already: fret 4 is a change.
    await client.edit([setNote(4)]);
    const first = notes(client.document);
    expect(await client.save()).toBe(true);
    // The client no longer offers to join; the back end refuses to join even when asked.
    await shell.command('edit', { edits: [setNote(5)], merge: true });
    await client.sync(null);
    const undone = await client.undo();
    expect(notes(undone)).toBe(first);
    expect(undone.status.dirty).toBe(false);
    expect(undone.status.canUndo).toBe(true);
  });

  it('undo, redo and save', async (ctx) => {
    const { client, shell, song } = await contract(ctx, ['open_document', 'edit', 'undo', 'redo', 'save']);
    await client.open(song);
    const before = notes(client.document);
    const written = statSync(song).mtimeMs;
    const edited = notes(await client.edit([setNote(7, 2)]));
    expect(client.document!.status).toMatchObject({ dirty: true, canUndo: true });
    const undone = await client.undo();
    expect([notes(undone), undone.status.canRedo]).toEqual([before, true]);
    const redone = await client.redo();
    expect([notes(redone), redone.status.canRedo]).toEqual([edited, false]);
    expect(await client.save()).toBe(true);
    expect(client.document!.status).toMatchObject({ path: song, dirty: false });
    expect(statSync(song).mtimeMs).toBeGreaterThanOrEqual(written);
    const reopened = new DocumentClient(shell);
    expect(await reopened.open(song)).toBe(true);
    expect(notes(reopened.document)).toBe(edited);
    expect(readFileSync(song).length).toBeGreaterThan(0);
  });

  it('document-changed carries the stamp of the reply, and a copy at it fetches nothing', async (ctx) => {
    const { client, transport, song, announced } = await contract(ctx, ['open_document', 'edit', 'undo', 'current_document']);
    await client.open(song);
    const view = await client.edit([setNote(2)]);
    const last = announced.at(-1)!;
    expect(last).toMatchObject({ docId: view.status.docId, stamp: view.status.stamp });
    expect(typeof last.shared).toBe('boolean');
    expect(await client.sync(last)).toBe(false);
    expect(transport.sentOf('current_document')).toEqual(['probe']);
    const undone = await client.undo();
    expect(announced.at(-1)).toMatchObject({ docId: undone.status.docId, stamp: undone.status.stamp });
    expect(undone.status.stamp).not.toBe(view.status.stamp);
  });
});
