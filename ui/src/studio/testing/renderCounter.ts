// Counts which components render, by name, through the hook React's developer tools use: import
// this module before anything that loads react-dom (it installs the hook react-dom looks for when
// it loads). After each commit it walks the part of the tree React worked on: a component counts
// when it mounted or performed work in that commit; a subtree React left as it was is skipped.

interface Fiber {
  tag: number;
  type: unknown;
  flags: number;
  child: Fiber | null;
  sibling: Fiber | null;
  alternate: Fiber | null;
}

// Function, class, forward-ref, memo and simple-memo components (React's fiber tags).
const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]);
// The flag React sets on a fiber whose component it called in this render.
const PERFORMED_WORK = 1;

function nameOf(fiber: Fiber): string {
  const type = fiber.type as { displayName?: string; name?: string; render?: { name?: string }; type?: { name?: string } } | null;
  if (!type) return 'Anonymous';
  return type.displayName || type.name || type.render?.name || type.type?.name || 'Anonymous';
}

let counting: Map<string, number> | null = null;
let commits: Array<Map<string, number>> | null = null;

function countMounted(fiber: Fiber | null, into: Map<string, number>) {
  for (let f = fiber; f; f = f.sibling) {
    if (COMPONENT_TAGS.has(f.tag) && f.tag !== 14) into.set(nameOf(f), (into.get(nameOf(f)) ?? 0) + 1);
    countMounted(f.child, into);
  }
}

function countWorked(fiber: Fiber | null, into: Map<string, number>) {
  for (let f = fiber; f; f = f.sibling) {
    const before = f.alternate;
    if (!before) {
      countMounted({ ...f, sibling: null }, into);
      continue;
    }
    // A memo wrapper performs no render of its own: the component inside it is counted.
    if (COMPONENT_TAGS.has(f.tag) && f.tag !== 14 && (f.flags & PERFORMED_WORK) !== 0) into.set(nameOf(f), (into.get(nameOf(f)) ?? 0) + 1);
    if (f.child !== before.child) countWorked(f.child, into);
  }
}

const hook = {
  supportsFiber: true,
  isDisabled: false,
  renderers: new Map(),
  inject(renderer: unknown) {
    const id = hook.renderers.size + 1;
    hook.renderers.set(id, renderer);
    return id;
  },
  checkDCE() {},
  onScheduleFiberRoot() {},
  onCommitFiberUnmount() {},
  onPostCommitFiberRoot() {},
  onCommitFiberRoot(_id: number, root: { current: Fiber }) {
    if (!counting) return;
    const current = root.current;
    const commit = new Map<string, number>();
    if (!current.alternate) countMounted(current.child, commit);
    else if (current.child !== current.alternate.child) countWorked(current.child, commit);
    for (const [name, n] of commit) counting.set(name, (counting.get(name) ?? 0) + n);
    commits?.push(commit);
  },
};

const global = globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown };
if (global.__REACT_DEVTOOLS_GLOBAL_HOOK__) throw new Error('renderCounter must be imported before react-dom');
global.__REACT_DEVTOOLS_GLOBAL_HOOK__ = hook;

/** Counts the renders of each component (by name) while `run` runs. */
export async function rendersDuring(run: () => Promise<void>): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  counting = counts;
  try {
    await run();
  } finally {
    counting = null;
  }
  return counts;
}

/** The renders of each commit while `run` runs, one count per commit. */
export async function commitsDuring(run: () => Promise<void>): Promise<Array<Map<string, number>>> {
  const list: Array<Map<string, number>> = [];
  commits = list;
  try {
    await rendersDuring(run);
  } finally {
    commits = null;
  }
  return list;
}

/** The components drawn under a container React renders into (by name). */
export function componentsUnder(container: Element): Map<string, number> {
  const key = Object.keys(container).find((k) => k.startsWith('__reactContainer$'));
  const root = key ? ((container as unknown as Record<string, Fiber>)[key] ?? null) : null;
  const counts = new Map<string, number>();
  if (root) countMounted(root.child, counts);
  return counts;
}

/** The total of a count of renders. */
export function totalRenders(counts: Map<string, number>): number {
  let n = 0;
  for (const v of counts.values()) n += v;
  return n;
}
