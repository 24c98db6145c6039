// @vitest-environment node
// The sound browser's readers of the library and TabArea replies against the real commands,
// through tools/command-driver, on a library folder and a TabArea collection the test makes.

import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { REPO_ROOT } from '../testing/commandDriver';
import { contractDrivers } from '../testing/driverContract';
import { writeTabAreaCollection } from '../testing/tabAreaCollection';
import { toHits, toLibraryItems } from './sounds';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');
const start = contractDrivers();
const folders: string[] = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** A two-tab collection: its index and its archive (written by python3's zipfile). */
function makeCollection(shared: string): void {
  writeTabAreaCollection(shared, SONG, [['Rock']], [
    { f: 0, n: 'Harbour Lights', a: 'The Testers', e: 'tabs/0.kve' },
    { f: 0, n: 'Quiet Field', a: 'Other Band', e: 'tabs/1.kve' },
  ]);
}

describe('the library and TabArea replies', () => {
  it('lists a library song, finds a tab and opens a copy of it', async (ctx) => {
    const shared = mkdtempSync(path.join(tmpdir(), 'tunvale-tabarea-'));
    folders.push(shared);
    makeCollection(shared);
    const { shell, transport } = await start(ctx, ['library_add_folder', 'library_scan', 'tabarea_status', 'tabarea_search', 'tabarea_open'], { dataDirs: shared });
    mkdirSync(path.join(transport.home, 'Documents'), { recursive: true });

    const library = path.join(transport.home, 'songs');
    mkdirSync(library);
    copyFileSync(SONG, path.join(library, 'Mine.kve'));
    await shell.command('library_add_folder', { path: library });
    const items = toLibraryItems(await shell.command('library_scan'));
    expect(items.map((i) => i.path)).toEqual([path.join(library, 'Mine.kve')]);
    expect(items[0]!.title !== '' || items[0]!.name !== '').toBe(true);

    expect(await shell.command('tabarea_status')).toMatchObject({ available: true, count: 2 });
    const hits = toHits(await shell.command('tabarea_search', { query: 'harbour', limit: 30 }));
    expect(hits.map((h) => [h.name || h.title, h.artist])).toEqual([['Harbour Lights', 'The Testers']]);
    const opened = await shell.command('tabarea_open', { id: hits[0]!.id });
    expect(typeof opened).toBe('string');
    expect(existsSync(opened as string)).toBe(true);
    expect(toHits(await shell.command('tabarea_search', { query: 'nothing like it', limit: 30 }))).toEqual([]);
  });
});
