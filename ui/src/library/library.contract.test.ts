// @vitest-environment node
// Your Library's and the TabArea panel's readers against the real commands, through
// tools/command-driver, on library folders and a TabArea collection the test makes.

import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { driverShell, findCommandDriver, isNotFound, REPO_ROOT, type DriverTransport } from '../testing/commandDriver';
import { cacheKey, readListing, readSearch, readStatus } from './tabArea';
import { openRoute, readScan } from './yourLibrary';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');
const running: DriverTransport[] = [];
const folders: string[] = [];
afterEach(async () => {
  for (const transport of running.splice(0)) await transport.close();
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** Letter folders A and B with tabs, and a sub-folder "Abba" below A. */
function makeCollection(shared: string): void {
  const folder = path.join(shared, 'tunvale', 'tabarea');
  mkdirSync(folder, { recursive: true });
  const tabs = [
    { f: 0, n: 'Angie', t: 'Angie (live)', a: 'The Testers', b: 'ann', i: 'Guitar', e: 'tabs/0.kve' },
    { f: 1, n: 'Dancing', a: 'Abba', b: 'bo', i: 'Bass', e: 'tabs/1.kve' },
    { f: 2, n: 'Blue Harbour', a: 'The Testers', b: 'cy', i: 'Guitar', e: 'tabs/2.kve' },
  ];
  const index = { format: 1, credit: 'Tabs made for this test.', archive: 'tabarea.zip', folders: [['A'], ['A', 'Abba'], ['B']], tabs };
  writeFileSync(path.join(folder, 'index.json'), JSON.stringify(index));
  const script = 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:\n    for name in sys.argv[3:]: z.write(sys.argv[2], name)\n';
  execFileSync('python3', ['-c', script, path.join(folder, 'tabarea.zip'), SONG, ...tabs.map((t) => t.e)]);
}

describe('the Library shelves against the real commands', () => {
  it('read the folders, the scan, the listings, the hits and the copy', async (ctx) => {
    const driver = findCommandDriver();
    if (!driver) ctx.skip('waits for tools/command-driver (built with the command dispatcher; set TUNVALE_COMMAND_DRIVER or build it)');
    const shared = mkdtempSync(path.join(tmpdir(), 'tunvale-shelves-'));
    folders.push(shared);
    makeCollection(shared);
    const before = process.env.XDG_DATA_DIRS;
    process.env.XDG_DATA_DIRS = `${shared}:/usr/share`;
    let started: ReturnType<typeof driverShell>;
    try {
      started = driverShell(driver!);
    } finally {
      if (before === undefined) delete process.env.XDG_DATA_DIRS;
      else process.env.XDG_DATA_DIRS = before;
    }
    const { shell, transport } = started;
    running.push(transport);
    const needs = ['library_folders', 'library_add_folder', 'library_remove_folder', 'library_scan', 'tabarea_status', 'tabarea_browse', 'tabarea_search', 'tabarea_open'];
    const missing: string[] = [];
    for (const name of needs) {
      const reason = await transport.call('command', name, 'probe').then(() => null, (r: unknown) => r);
      if (isNotFound(reason, name)) missing.push(name);
    }
    if (missing.length > 0) ctx.skip(`waits for ${missing.join(', ')} (not among the program's commands yet)`);
    mkdirSync(path.join(transport.home, 'Documents'), { recursive: true });

    const songs = path.join(transport.home, 'songs');
    const gone = path.join(transport.home, 'gone');
    mkdirSync(songs);
    mkdirSync(gone);
    copyFileSync(SONG, path.join(songs, 'Mine.kve'));
    writeFileSync(path.join(songs, 'Riff.gp5'), 'not really Guitar Pro');
    await shell.invoke('library_add_folder', { path: songs });
    await shell.invoke('library_add_folder', { path: gone });
    rmSync(gone, { recursive: true });
    expect(await shell.invoke('library_folders')).toEqual([songs, gone]);
    const scan = readScan(await shell.invoke('library_scan'));
    expect([scan.folders, scan.missing, scan.truncated]).toEqual([[songs, gone], [gone], []]);
    const byPath = new Map(scan.items.map((i) => [i.path, i]));
    const mine = byPath.get(path.join(songs, 'Mine.kve'));
    const riff = byPath.get(path.join(songs, 'Riff.gp5'));
    expect([mine?.ext, mine?.folder, mine!.modified > 0, riff?.ext]).toEqual(['kve', songs, true, 'gp5']);
    expect([openRoute(mine!).event, openRoute(riff!).event]).toEqual(['open-file', 'library-import']);
    await expect(shell.invoke('library_add_folder', { path: path.join(songs, 'Mine.kve') })).rejects.toMatch(/is not a folder/);
    await shell.invoke('library_remove_folder', { path: gone });
    expect(readScan(await shell.invoke('library_scan')).folders).toEqual([songs]);

    expect(readStatus(await shell.invoke('tabarea_status'))).toEqual({ available: true, count: 3, credit: 'Tabs made for this test.', problem: '' });
    const top = readListing(await shell.invoke('tabarea_browse', { path: [] }), []);
    expect([top.folders, top.total]).toEqual([[{ name: 'A', count: 2 }, { name: 'B', count: 1 }], 3]);
    const a = readListing(await shell.invoke('tabarea_browse', { path: ['A'] }), ['A']);
    expect([a.path, a.folders.map((f) => f.name), a.tabs.map((t) => [t.name, t.title, t.artist, t.by, t.instruments])]).toEqual([
      ['A'],
      ['Abba'],
      [['Angie', 'Angie (live)', 'The Testers', 'ann', 'Guitar']],
    ]);
    expect(cacheKey(a.path)).toBe('A');
    await expect(shell.invoke('tabarea_browse', { path: ['a'] })).rejects.toBeTruthy();
    const hits = readSearch(await shell.invoke('tabarea_search', { query: 'testers', limit: 200 }));
    expect([hits.hits.map((h) => [h.tab.name, h.path]), hits.more]).toEqual([
      [
        ['Angie', ['A']],
        ['Blue Harbour', ['B']],
      ],
      false,
    ]);
    const one = readSearch(await shell.invoke('tabarea_search', { query: 'testers', limit: 1 }));
    expect([one.hits.length, one.more]).toEqual([1, true]);
    const copy = await shell.invoke('tabarea_open', { id: hits.hits[1]!.tab.id });
    expect(typeof copy === 'string' && existsSync(copy)).toBe(true);
    // The copy's folder joined the library.
    expect(readScan(await shell.invoke('library_scan')).items.some((i) => i.path === copy)).toBe(true);
  });
});
