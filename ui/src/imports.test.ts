// The page's import rules: no folder of src imports one that imports it back (tools/folderCycles.mjs)
// and no module reaches itself through its imports (dependency-cruiser's no-circular rule in
// .dependency-cruiser.cjs). Each check runs as the command a developer runs, over src and over
// small planted trees that hold each kind of ring, so a check that stopped finding rings fails here.

import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { folderCycles } from '../tools/folderCycles.mjs';

const UI = path.resolve(__dirname, '..');
const FOLDER_CYCLES = path.join(UI, 'tools', 'folderCycles.mjs');
const DEPCRUISE = path.join(UI, 'node_modules', 'dependency-cruiser', 'bin', 'dependency-cruise.mjs');
const CONFIG = path.join(UI, '.dependency-cruiser.cjs');
// Each check reads a few hundred files in a process of its own; on a loaded machine that can take
// a while, and the bound is for a check that never ends.
const BOUND_MS = 180_000;

function run(args: string[], cwd: string): { status: number | null; out: string } {
  const done = spawnSync(process.execPath, args, { cwd, encoding: 'utf8', timeout: BOUND_MS });
  return { status: done.status, out: `${done.stdout ?? ''}${done.stderr ?? ''}` };
}

// Run where the rules file lies: a planted tree gets a copy of the page's.
const depcruise = (cwd: string) => run([DEPCRUISE, '--no-progress', '--validate', '.dependency-cruiser.cjs', 'src'], cwd);

describe('the page source', () => {
  it('has no import cycle between folders', () => {
    const result = run([FOLDER_CYCLES, 'src'], UI);
    expect(result.out.trim()).toBe('no folder cycle');
    expect(result.status).toBe(0);
  }, BOUND_MS);

  it('has no module that reaches itself through its imports', () => {
    const result = depcruise(UI);
    expect(result.out).toContain('no dependency violations found');
    expect(result.status).toBe(0);
  }, BOUND_MS);
});

// Planted trees: the files of src/ (paths below it) and which rings each check must report.
const PLANTED: { name: string; files: Record<string, string>; folders: string[][]; moduleRing: boolean }[] = [
  {
    name: 'two folders importing each other through different modules',
    files: { 'a/one.ts': "import { two } from '../b/two';\nexport const one = two;\n", 'b/two.ts': "export const two = 2;\n", 'b/three.ts': "import { one } from '../a/one';\nexport const three = one;\n" },
    folders: [['a', 'b']],
    moduleRing: false,
  },
  {
    name: 'three folders in a ring of type-only imports and re-exports',
    files: {
      'a/x.ts': "import type { Y } from '../b/y';\nexport type X = Y;\n",
      'b/y.ts': "export type { Z as Y } from '../c/z';\n",
      'c/z.tsx': "import type { X } from '../a/x';\nexport type Z = { x?: X };\n",
    },
    folders: [['a', 'b', 'c']],
    moduleRing: true,
  },
  {
    name: 'two modules of one folder importing each other',
    files: { 'a/x.ts': "import { y } from './y';\nexport const x = () => y;\n", 'a/y.ts': "import { x } from './x';\nexport const y = () => x;\n" },
    folders: [],
    moduleRing: true,
  },
  {
    name: 'a dynamic import and a top-level module closing a ring',
    files: { 'boot.ts': "import { a } from './a/a';\nexport const boot = a;\n", 'a/a.ts': "export const a = () => import('../boot');\n" },
    folders: [['a', 'boot']],
    moduleRing: true,
  },
  {
    name: 'a ring only through a test and the testing helpers',
    files: {
      'a/a.ts': "export const a = 1;\n",
      'a/a.test.ts': "import { b } from '../b/b';\nexport const t = b;\n",
      'b/b.ts': "import { a } from '../a/a';\nexport const b = a;\n",
      'b/testing/fake.ts': "import { a } from '../../a/a';\nexport const fake = a;\n",
      'a/testing/fake.ts': "import { b } from '../../b/b';\nexport const fake = b;\n",
    },
    folders: [],
    moduleRing: false,
  },
  {
    name: 'no ring: folders that only import downwards',
    files: { 'top/t.ts': "import { m } from '../middle/m';\nexport const t = m;\n", 'middle/m.ts': "import { l } from '../low/l';\nexport const m = l;\n", 'low/l.ts': "export const l = 1;\n" },
    folders: [],
    moduleRing: false,
  },
];

describe('the checks find the rings planted in a tree', () => {
  const made: string[] = [];
  afterAll(() => {
    for (const dir of made) rmSync(dir, { recursive: true, force: true });
  });

  function plant(files: Record<string, string>): string {
    const dir = mkdtempSync(path.join(tmpdir(), 'imports-'));
    made.push(dir);
    copyFileSync(CONFIG, path.join(dir, '.dependency-cruiser.cjs'));
    writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({ compilerOptions: { module: 'ESNext', moduleResolution: 'Bundler', jsx: 'react-jsx' }, include: ['src'] }));
    for (const [name, text] of Object.entries(files)) {
      const at = path.join(dir, 'src', name);
      mkdirSync(path.dirname(at), { recursive: true });
      writeFileSync(at, text);
    }
    return dir;
  }

  it.each(PLANTED)('$name', ({ files, folders, moduleRing }) => {
    const dir = plant(files);
    expect(folderCycles(path.join(dir, 'src')).map((c) => c.folders)).toEqual(folders);
    const command = run([FOLDER_CYCLES, 'src'], dir);
    expect(command.status).toBe(folders.length > 0 ? 1 : 0);
    for (const ring of folders) expect(command.out).toContain(`cycle of ${ring.length} folders: ${ring.join(' ')}`);
    const cruised = depcruise(dir);
    expect(cruised.status === 0).toBe(!moduleRing);
    expect(cruised.out).toContain(moduleRing ? 'no-circular' : 'no dependency violations found');
  }, BOUND_MS);
});
