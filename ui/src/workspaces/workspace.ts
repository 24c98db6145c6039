// One workspace: a named set-up of layout, bars, practice mode, theme and key set, with the set-up
// Reset returns to. The store (workspaces.ts) and the workspace file (workspaceFile.ts) both name it.

import type { Setup } from '../settings/setup';

export interface Workspace extends Setup {
  id: string;
  name: string;
  /** The built-in id, or null for the user's own. */
  builtIn: string | null;
  /** The set-up Reset returns to. */
  base: Setup;
}
