// The plug-in packs as the packs dialog shows them: what the dialog derives from the pack list that
// `plugin_packs` and every install and removal answer (`PacksStatus`): sizes, platform names,
// plug-in counts, the reinstall offer.

import type { PackEntry, PackProgress, PacksStatus } from '../generated/commands';

/** A `pack-progress` report: its phase is "download", "check", or another while finishing. */
export type { PackProgress };

/** The platform as the dialog names it. */
export function platformName(platform: string): string {
  return platform === 'windows' ? 'Windows' : platform === 'macos' ? 'Mac' : platform === 'linux' ? 'Linux' : 'this computer';
}

/** A size for people: from 10^9 bytes in GB with one decimal, below in whole MB and never under 1 MB. */
export function sizeText(size: number | null | undefined): string {
  if (size === null || size === undefined) return '';
  if (size >= 1e9) return `${(size / 1e9).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(size / 1e6))} MB`;
}

/** The plug-ins a pack brings here: every set of this platform's pack counts at least one. */
export function pluginCount(pack: PackEntry): number {
  return pack.sets.reduce((n, s) => (s.here ? n + Math.max(1, s.plugins.length) : n), 0);
}

export function pluginCountText(n: number): string {
  return `${n} ${n === 1 ? 'plugin' : 'plugins'}`;
}

/** The packs the reinstall offer names: listed for reinstalling, available, not installed, and the offer not dismissed. */
export function reinstallCandidates(list: PacksStatus | null): PackEntry[] {
  if (!list || list.reinstallDismissed) return [];
  const wanted = new Set(list.reinstall);
  return list.packs.filter((p) => wanted.has(p.id) && p.available && !p.installed);
}

/** The reinstall offer's button: "Reinstall it", or "Reinstall all n" with the sizes' total when above 0. */
export function reinstallLabel(candidates: readonly PackEntry[]): string {
  const base = candidates.length === 1 ? 'Reinstall it' : `Reinstall all ${candidates.length}`;
  const total = candidates.reduce((n, p) => n + (p.size ?? 0), 0);
  return total > 0 ? `${base} (${sizeText(total)})` : base;
}

/** The progress line under a card's bar. */
export function progressText(p: PackProgress): string {
  if (p.phase === 'download') return `Downloading ${sizeText(p.done)} of ${sizeText(p.total)}`;
  if (p.phase === 'check') return 'Checking and unpacking…';
  return 'Finishing…';
}
