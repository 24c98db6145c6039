// A TabArea collection for the contract tests: its index and its archive, every tab in it a copy
// of one song file (the archive written by python3's zipfile). For tests only.

import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

/** One tab of the index: its folder, name and archive entry, and whatever else the test gives. */
export interface TabAreaTab {
  f: number;
  n: string;
  e: string;
  [field: string]: unknown;
}

/** Writes "tunvale/tabarea" below the shared data folder. */
export function writeTabAreaCollection(shared: string, song: string, folders: string[][], tabs: TabAreaTab[]): void {
  const folder = path.join(shared, 'tunvale', 'tabarea');
  mkdirSync(folder, { recursive: true });
  const index = { format: 1, credit: 'Tabs made for this test.', archive: 'tabarea.zip', folders, tabs };
  writeFileSync(path.join(folder, 'index.json'), JSON.stringify(index));
  const script = 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:\n    for name in sys.argv[3:]: z.write(sys.argv[2], name)\n';
  execFileSync('python3', ['-c', script, path.join(folder, 'tabarea.zip'), song, ...tabs.map((t) => t.e)]);
}
