// The folder cycle check's interface as the page's tests use it.

export interface FolderCycle {
  /** The folders of the cycle, sorted. */
  folders: string[];
  /** Each import between two of them, with one file and specifier that makes it. */
  edges: { from: string; to: string; example: string }[];
}

/** The imports between the root's top folders: folder → folder → "file -> specifier". */
export function folderEdges(root: string): Map<string, Map<string, string>>;
/** The cycles between the root's top folders, tests and testing/ left out. */
export function folderCycles(root: string): FolderCycle[];
/** What the command prints: each cycle with its edges, or "no folder cycle". */
export function cycleReport(cycles: FolderCycle[]): string;
