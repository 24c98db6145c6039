// The master effects' preset rules: names of 1 to 80 code points compared without case, the
// export file name (characters file systems refuse, trailing dots and reserved device names),
// and the texts of the import block.

import type { ImportedPreset } from '../generated/commands';

export const MAX_PRESET_NAME = 80;
export const GONE = 'Master effect no longer exists. Refresh the chain.';
export const LIMITER_THERE = 'A master limiter is already present. Refresh the chain.';
export const NAME_USED = 'That name is already used by another preset. Choose a different name.';
export const SONG_CHANGED = 'The song changed. Export the preset again from the current song.';
export const NO_CONTROLS = 'Controls for this master effect are not available in the catalog.';

export type PresetVerb = 'exporting' | 'renaming' | 'deleting' | 'saving';

export function finishFirst(verb: PresetVerb): string {
  return `Finish the current operation before ${verb} a preset.`;
}

/** A name's length in code points after trimming. */
export function nameLength(name: string): number {
  return [...name.trim()].length;
}

export function validName(name: string): boolean {
  const n = nameLength(name);
  return n >= 1 && n <= MAX_PRESET_NAME;
}

/** "<n>/80 characters", with " · Shorten the name to save." past the limit. */
export function nameCounter(name: string): string {
  const n = nameLength(name);
  return `${n}/${MAX_PRESET_NAME} characters${n > MAX_PRESET_NAME ? ' · Shorten the name to save.' : ''}`;
}

export function sameName(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

/** The saved preset a save would replace (case-insensitive), or null. */
export function replaced(name: string, saved: readonly string[]): string | null {
  return saved.find((s) => sameName(s, name)) ?? null;
}

/** Whether renaming `from` to `to` clashes with another preset (the preset itself excepted). */
export function renameClash(from: string, to: string, names: readonly string[]): boolean {
  return names.some((n) => n !== from && sameName(n, to));
}

const RESERVED = /^(con|prn|aux|nul|com[1-9¹²³]|lpt[1-9¹²³])(\..*)?$/i;

/** The file name an export offers. */
export function presetFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  let base = name.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim();
  base = base.replace(/[. ]+$/, '');
  if (base === '') base = 'Preset';
  if (RESERVED.test(base)) base = `Preset-${base}`;
  return `${base}.tnvpreset`;
}

/** The texts after an import. */
export function importedText(reply: ImportedPreset): string[] {
  const { name, missing } = reply;
  const lines = [
    reply.kind === 'chain'
      ? `Added “${name}” to your chain presets. Saved to your preset library.`
      : `Added “${name}” to presets for ${reply.of !== '' ? reply.of : reply.kind}. Saved to your preset library.`,
  ];
  if (missing.length > 0) lines.push(`Missing plugins: ${missing.join(', ')}. Their settings are retained in the preset.`);
  return lines;
}
