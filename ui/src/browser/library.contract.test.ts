// @vitest-environment node
// The sound browser's readers of the library and TabArea replies against the real commands,
// through tools/command-driver, on a library folder and a TabArea collection the test makes.

import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { driverShell, findCommandDriver, isNotFound, REPO_ROOT, type DriverTransport } from '../testing/commandDriver';
import { readHits, readLibrary } from './sounds';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');
const running: DriverTransport[] = [];
const folders: string[] = [];
afterEach(async () => {
  for (const transport of running.splice(0)) await transport.close();
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** A two-tab collection: its index and its archive (written by python3's zipfile). */
function makeCollection(shared: string): void {
  const folder = path.join(shared, 'tunvale', 'tabarea');
  mkdirSync(folder, { recursive: true });
  const tabs = [
    { f: 0, n: 'Harbour Lights', a: 'The Testers', e: 'tabs/0.kve' },
    { f: 0, n: 'Quiet Field', a: 'Other Band', e: 'tabs/1.kve' },
  ];
  writeFileSync(path.join(folder, 'index.json'), JSON.stringify({ format: 1, credit: 'Tabs made for this test.', archive: 'tabarea.zip', folders: [['Rock']], tabs }));
  const script = 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:\n    for name in sys.argv[3:]: z.write(sys.argv[2], name)\n';
  execFileSync('python3', ['-c', script, path.join(folder, 'tabarea.zip'), SONG, ...tabs.map((t) => t.e)]);
}

describe('the library and TabArea replies', () => {
  it('lists a library song, finds a tab and opens a copy of it', async (ctx) => {
    const driver = findCommandDriver();
    if (!driver) ctx.skip('waits for tools/command-driver (built with the command dispatcher; set TUNVALE_COMMAND_DRIVER or build it)');
    const shared = mkdtempSync(path.join(tmpdir(), 'tunvale-tabarea-'));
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
    const needs = ['library_add_folder', 'library_scan', 'tabarea_status', 'tabarea_search', 'tabarea_open'];
    const missing: string[] = [];
    for (const name of needs) {
      const reason = await transport.call('command', name, 'probe').then(() => null, (r: unknown) => r);
      if (isNotFound(reason, name)) missing.push(name);
    }
    if (missing.length > 0) ctx.skip(`waits for ${missing.join(', ')} (not among the program's commands yet)`);
    mkdirSync(path.join(transport.home, 'Documents'), { recursive: true });

    const library = path.join(transport.home, 'songs');
    mkdirSync(library);
    copyFileSync(SONG, path.join(library, 'Mine.kve'));
    await shell.invoke('library_add_folder', { path: library });
    const items = readLibrary(await shell.invoke('library_scan'));
    expect(items.map((i) => i.path)).toEqual([path.join(library, 'Mine.kve')]);
    expect(items[0]!.title !== '' || items[0]!.name !== '').toBe(true);

    expect(await shell.invoke('tabarea_status')).toMatchObject({ available: true, count: 2 });
    const hits = readHits(await shell.invoke('tabarea_search', { query: 'harbour', limit: 30 }));
    expect(hits.map((h) => [h.name || h.title, h.artist])).toEqual([['Harbour Lights', 'The Testers']]);
    const opened = await shell.invoke('tabarea_open', { id: hits[0]!.id });
    expect(typeof opened).toBe('string');
    expect(existsSync(opened as string)).toBe(true);
    expect(readHits(await shell.invoke('tabarea_search', { query: 'nothing like it', limit: 30 }))).toEqual([]);
  });
});
