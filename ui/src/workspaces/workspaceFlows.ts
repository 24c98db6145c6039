// The View > Workspaces flows of the main window that talk to the shell: exporting and importing
// a workspace file, and putting a workspace's theme on.

import { isKeySet } from '../keys/sets';
import type { KeyStore } from '../keys/store';
import { errorText, type Shell } from '../shell/client';
import { applyTheme } from '../theme/applyTheme';
import { WORKSPACE_EXTENSION, WORKSPACE_FILTER, parseFile } from './workspaceFile';
import type { Workspace, WorkspaceStore } from './workspaces';

/** The user's overrides of the workspace's key set, when it names a known one. */
export function workspaceKeys(workspace: Workspace, keys: KeyStore) {
  return workspace.keySet !== null && isKeySet(workspace.keySet) ? keys.overrides(workspace.keySet) : null;
}

/** Export…: the save dialog, then `workspace_export`. Resolves with the failure text, or null. */
export async function exportWorkspace(shell: Shell, store: WorkspaceStore, keys: KeyStore, id = store.current().id): Promise<string | null> {
  const workspace = store.list().list.find((w) => w.id === id);
  if (!workspace) return null;
  try {
    const path = await shell.saveDialog({
      title: 'Export workspace',
      defaultPath: `${workspace.name}${WORKSPACE_EXTENSION}`,
      filters: [WORKSPACE_FILTER],
    });
    if (path === null) return null;
    const text = store.exportText(id, workspaceKeys(workspace, keys))!;
    await shell.command('workspace_export', { path, text });
    return null;
  } catch (failure) {
    return `The workspace could not be exported: ${errorText(failure)}`;
  }
}

/**
 * Import…: the open dialog, `workspace_import`, then the new workspace (applied). The file's key
 * overrides are taken for its key set when the user has none of their own for it. Resolves with
 * the text for the error notice, or null.
 */
export async function importWorkspace(shell: Shell, store: WorkspaceStore, keys: KeyStore): Promise<string | null> {
  let text: string;
  try {
    const chosen = await shell.openDialog({ title: 'Import workspace', filters: [WORKSPACE_FILTER], multiple: false });
    const path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
    if (path === null) return null;
    text = await shell.command('workspace_import', { path });
  } catch (failure) {
    return errorText(failure);
  }
  const parsed = parseFile(text);
  if (typeof parsed === 'string') return parsed;
  const set = parsed.setup.keySet;
  const adopt = parsed.keys !== null && set !== null && isKeySet(set) && Object.keys(keys.overrides(set)).length === 0;
  const refusal = store.saveAs(parsed.name, parsed.setup);
  if (refusal !== '') return refusal;
  if (adopt) keys.setOverrides(set, parsed.keys!);
  return null;
}

/**
 * The theme part of applying a workspace: when the theme differs from the one shown, makes it the
 * current theme and puts it on the window (which sets `data-theme` and fires `ortle-theme`).
 */
export function workspaceThemeApplier(shell: Shell, doc: Document = document): (id: string) => Promise<void> {
  return async (id) => {
    if (doc.documentElement.getAttribute('data-theme') === id) return;
    const theme = await shell.command('theme_set_current', { id });
    applyTheme(theme, doc);
  };
}

/** When the options dialog chooses a key set, a workspace that names another one follows it. */
export function followKeySetChoice(store: WorkspaceStore, setId: string): void {
  const current = store.current();
  if (current.keySet !== null && current.keySet !== setId) store.patchCurrent({ keySet: setId });
}
