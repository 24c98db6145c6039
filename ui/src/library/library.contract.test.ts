// @vitest-environment node
// Your Library's and the TabArea panel's readers against the real commands, through
// tools/command-driver, on library folders and a TabArea collection the test makes.

import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { REPO_ROOT } from '../testing/commandDriver';
import { contractDrivers } from '../testing/driverContract';
import { writeTabAreaCollection } from '../testing/tabAreaCollection';
import { cacheKey } from './tabArea';
import { openRoute } from './yourLibrary';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');
const start = contractDrivers();
const folders: string[] = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** Letter folders A and B with tabs, and a sub-folder "Abba" below A. */
function makeCollection(shared: string): void {
  writeTabAreaCollection(shared, SONG, [['A'], ['A', 'Abba'], ['B']], [
    { f: 0, n: 'Angie', t: 'Angie (live)', a: 'The Testers', b: 'ann', i: 'Guitar', e: 'tabs/0.kve' },
    { f: 1, n: 'Dancing', a: 'Abba', b: 'bo', i: 'Bass', e: 'tabs/1.kve' },
    { f: 2, n: 'Blue Harbour', a: 'The Testers', b: 'cy', i: 'Guitar', e: 'tabs/2.kve' },
  ]);
}

describe('the Library shelves against the real commands', () => {
  it('read the folders, the scan, the listings, the hits and the copy', async (ctx) => {
    const shared = mkdtempSync(path.join(tmpdir(), 'tunvale-shelves-'));
    folders.push(shared);
    makeCollection(shared);
    const { shell, transport } = await start(ctx, ['library_folders', 'library_add_folder', 'library_remove_folder', 'library_scan', 'tabarea_status', 'tabarea_browse', 'tabarea_search', 'tabarea_open'], { dataDirs: shared });
    mkdirSync(path.join(transport.home, 'Documents'), { recursive: true });

    const songs = path.join(transport.home, 'songs');
    const gone = path.join(transport.home, 'gone');
    mkdirSync(songs);
    mkdirSync(gone);
    copyFileSync(SONG, path.join(songs, 'Mine.kve'));
    writeFileSync(path.join(songs, 'Riff.gp5'), 'not really Guitar Pro');
    await shell.command('library_add_folder', { path: songs });
    await shell.command('library_add_folder', { path: gone });
    rmSync(gone, { recursive: true });
    expect(await shell.command('library_folders')).toEqual([songs, gone]);
    const scan = (await shell.command('library_scan'));
    expect([scan.folders, scan.missing, scan.truncated]).toEqual([[songs, gone], [gone], []]);
    const byPath = new Map(scan.items.map((i) => [i.path, i]));
    const mine = byPath.get(path.join(songs, 'Mine.kve'));
    const riff = byPath.get(path.join(songs, 'Riff.gp5'));
    expect([mine?.ext, mine?.folder, mine!.modified > 0, riff?.ext]).toEqual(['kve', songs, true, 'gp5']);
    expect([openRoute(mine!).event, openRoute(riff!).event]).toEqual(['open-file', 'library-import']);
    await expect(shell.command('library_add_folder', { path: path.join(songs, 'Mine.kve') })).rejects.toMatch(/is not a folder/);
    await shell.command('library_remove_folder', { path: gone });
    expect((await shell.command('library_scan')).folders).toEqual([songs]);

    expect((await shell.command('tabarea_status'))).toEqual({ available: true, count: 3, credit: 'Tabs made for this test.', problem: '' });
    const top = await shell.command('tabarea_browse', { path: [] });
    expect([top.folders, top.total]).toEqual([[{ name: 'A', count: 2 }, { name: 'B', count: 1 }], 3]);
    const a = await shell.command('tabarea_browse', { path: ['A'] });
    expect([a.path, a.folders.map((f) => f.name), a.tabs.map((t) => [t.name, t.title, t.artist, t.by, t.instruments])]).toEqual([
      ['A'],
      ['Abba'],
      [['Angie', 'Angie (live)', 'The Testers', 'ann', 'Guitar']],
    ]);
    expect(cacheKey(a.path)).toBe('A');
    await expect(shell.command('tabarea_browse', { path: ['a'] })).rejects.toBeTruthy();
    const hits = (await shell.command('tabarea_search', { query: 'testers', limit: 200 }));
    expect([hits.hits.map((h) => [h.tab.name, h.path]), hits.more]).toEqual([
      [
        ['Angie', ['A']],
        ['Blue Harbour', ['B']],
      ],
      false,
    ]);
    const one = (await shell.command('tabarea_search', { query: 'testers', limit: 1 }));
    expect([one.hits.length, one.more]).toEqual([1, true]);
    const copy = await shell.command('tabarea_open', { id: hits.hits[1]!.tab.id });
    expect(typeof copy === 'string' && existsSync(copy)).toBe(true);
    // The copy's folder joined the library.
    expect((await shell.command('library_scan')).items.some((i) => i.path === copy)).toBe(true);
  });
});
