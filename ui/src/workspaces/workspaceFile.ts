// The workspace file (export and import): two-space JSON {format "tunvale-workspace", version 1,
// name, layout, bars, practiceMode, theme, keySet, keys}. A file read for import is bounded
// before it is parsed, and its key overrides are capped at 400 commands × 8 keys × 40 characters.

import type { Overrides } from '../keys/store';
import { isRecord } from '../settings/store';
import { cleanName, normaliseSetup, type Setup } from '../settings/setup';
import type { Workspace } from './workspace';

export const WORKSPACE_FORMAT = 'tunvale-workspace';
export const WORKSPACE_EXTENSION = '.tunvale-workspace';
export const WORKSPACE_FILTER = { name: 'Tunvale workspace', extensions: ['tunvale-workspace', 'json'] };

/** The longest text read as a workspace; longer ones read as not a workspace. */
export const MAX_WORKSPACE_TEXT = 2 * 1024 * 1024;
const MAX_KEY_ENTRIES = 400;
const MAX_COMMAND_ID = 60;
const MAX_LIST = 8;
const MAX_KEY = 40;

export const FILE_REFUSALS = {
  unreadable: "That file isn't a Tunvale workspace (it isn't readable as one).",
  notWorkspace: "That file isn't a Tunvale workspace.",
  newer: 'That workspace was made by a newer Tunvale: update Tunvale to use it.',
  noLayout: 'That workspace file has no layout in it.',
};

export interface ParsedWorkspace {
  name: string;
  setup: Setup;
  /** The key overrides the file carried, or null. */
  keys: Overrides | null;
}

/** The text of a workspace's file; the key overrides go in only when there are any. */
export function workspaceFileText(workspace: Workspace, keys?: Overrides | null): string {
  const file: Record<string, unknown> = {
    format: WORKSPACE_FORMAT,
    version: 1,
    name: workspace.name,
    layout: workspace.layout,
    bars: workspace.bars,
    practiceMode: workspace.practiceMode,
    theme: workspace.theme,
    keySet: workspace.keySet,
  };
  if (keys && Object.keys(keys).length > 0) file.keys = keys;
  return JSON.stringify(file, null, 2);
}

function keyList(value: unknown): string[] | null {
  if (!Array.isArray(value) || value.length > MAX_LIST) return null;
  if (!value.every((k) => typeof k === 'string' && [...k].length <= MAX_KEY)) return null;
  return value as string[];
}

/** The key overrides of a file: an object of at most 400 entries, each list at most 8 keys of 40 characters. */
export function readFileKeys(value: unknown): Overrides | null {
  if (!isRecord(value)) return null;
  const entries = Object.entries(value);
  if (entries.length > MAX_KEY_ENTRIES) return null;
  const out: Overrides = {};
  for (const [id, entry] of entries) {
    if ([...id].length > MAX_COMMAND_ID || !isRecord(entry)) continue;
    const keys = keyList(entry.keys);
    const free = keyList(entry.free);
    if (keys === null && free === null) continue;
    Object.defineProperty(out, id, {
      value: { ...(keys !== null ? { keys } : {}), ...(free !== null ? { free } : {}) },
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return Object.keys(out).length > 0 ? out : null;
}

/** Reads a workspace file: the workspace it describes, or the sentence that refuses it. */
export function parseFile(text: unknown): ParsedWorkspace | string {
  if (typeof text !== 'string' || text.length > MAX_WORKSPACE_TEXT) return FILE_REFUSALS.unreadable;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return FILE_REFUSALS.unreadable;
  }
  if (!isRecord(value) || value.format !== WORKSPACE_FORMAT) return FILE_REFUSALS.notWorkspace;
  if (typeof value.version !== 'number' || value.version > 1) return FILE_REFUSALS.newer;
  if (!isRecord(value.layout)) return FILE_REFUSALS.noLayout;
  return {
    name: cleanName(value.name) || 'Imported workspace',
    setup: normaliseSetup(value),
    keys: readFileKeys(value.keys),
  };
}
