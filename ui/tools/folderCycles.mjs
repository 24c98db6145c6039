// The import cycles between the top folders of the page's source: a folder whose modules import
// another folder's that, through its own imports, come back to it. Tests and the testing/
// helpers are left out (nothing imports a test, and the helpers may reach anywhere). A module at
// the top of the root counts as a folder of its own. Run over src:
//
//     node tools/folderCycles.mjs [src]
//
// prints each cycle with one import per edge that makes it (or "no folder cycle") and exits 1
// when there is any.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE = /\.(tsx?|mts|mjs)$/;
const TEST = /\.test\.tsx?$/;
// Every form that names a module: import and export from and a bare import, each at the start of
// a statement, and a dynamic import anywhere.
const IMPORT = /(?:(?:^|[\n;])\s*(?:(?:import|export)\s[^'";]*?from\s*|import\s*)|\bimport\s*\(\s*)(['"])(\.{1,2}\/[^'"]+)\1/g;

function sources(folder, into) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const at = path.join(folder, entry.name);
    if (entry.isDirectory()) sources(at, into);
    else if (SOURCE.test(entry.name) && !TEST.test(entry.name)) into.push(at);
  }
  return into;
}

/** The imports between folders: Map<folder, Map<folder, "file -> specifier">> (one example each). */
export function folderEdges(root) {
  const base = path.resolve(root);
  const inRoot = (file) => {
    const rel = path.relative(base, file);
    return rel !== '' && !rel.startsWith('..') && !path.isAbsolute(rel) ? rel : null;
  };
  const folderOf = (rel) => rel.split(path.sep)[0].replace(SOURCE, '');
  const helper = (rel) => rel.split(path.sep).includes('testing');
  const edges = new Map();
  for (const file of sources(base, [])) {
    const from = inRoot(file);
    if (helper(from)) continue;
    for (const match of fs.readFileSync(file, 'utf8').matchAll(IMPORT)) {
      const to = inRoot(path.resolve(path.dirname(file), match[2]));
      if (to === null || helper(to)) continue;
      const a = folderOf(from);
      const b = folderOf(to);
      if (a === b) continue;
      if (!edges.has(a)) edges.set(a, new Map());
      if (!edges.get(a).has(b)) edges.get(a).set(b, `${from.split(path.sep).join('/')} -> ${match[2]}`);
    }
  }
  return edges;
}

/** The folders' cycles (strongly connected sets of two or more), each sorted, with the edges inside. */
export function folderCycles(root) {
  const edges = folderEdges(root);
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  let next = 0;
  const visit = (v) => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    onStack.add(v);
    for (const w of edges.get(v)?.keys() ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) !== index.get(v)) return;
    const ring = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      ring.push(w);
    } while (w !== v);
    if (ring.length > 1) found.push(ring.sort());
  };
  for (const v of [...edges.keys()].sort()) if (!index.has(v)) visit(v);
  return found
    .sort((x, y) => x.join(' ').localeCompare(y.join(' ')))
    .map((folders) => {
      const inside = new Set(folders);
      const through = [];
      for (const a of folders) for (const [b, example] of edges.get(a) ?? []) if (inside.has(b)) through.push({ from: a, to: b, example });
      return { folders, edges: through };
    });
}

/** What the command prints for the cycles. */
export function cycleReport(cycles) {
  if (cycles.length === 0) return 'no folder cycle';
  const lines = [];
  for (const cycle of cycles) {
    lines.push(`cycle of ${cycle.folders.length} folders: ${cycle.folders.join(' ')}`);
    for (const e of cycle.edges) lines.push(`  ${e.from} -> ${e.to}  (${e.example})`);
  }
  return lines.join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const cycles = folderCycles(process.argv[2] ?? 'src');
  console.log(cycleReport(cycles));
  process.exitCode = cycles.length === 0 ? 0 : 1;
}
