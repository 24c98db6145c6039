// The checkout's own programs that tests run (tools/command-driver, tools/songfile): the one
// CMake names in an environment variable, else one built under the checkout's build folders.
// For tests only.

import { accessSync, constants, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

/** The checkout the front end lives in. */
export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

function executable(file: string): boolean {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

/**
 * The built program `tools/<name>`: the one the environment variable `variable` names (null when
 * that is not an executable file), else the first built under build/<preset>/ (debug first, then
 * the other presets by name); null when there is none.
 */
export function findBuiltTool(name: string, variable: string): string | null {
  const named = process.env[variable];
  if (named) return executable(named) ? named : null;
  let presets: string[] = [];
  try {
    presets = readdirSync(path.join(REPO_ROOT, 'build'));
  } catch {
    return null;
  }
  presets.sort((a, b) => (a === 'debug' ? -1 : b === 'debug' ? 1 : a.localeCompare(b)));
  for (const preset of presets) {
    const candidate = path.join(REPO_ROOT, 'build', preset, 'tools', name);
    if (executable(candidate)) return candidate;
  }
  return null;
}
