// The plug-in packs as the back end answers them: the pack list of `plugin_packs` and of every
// install and removal, the `plugin-pack-progress` event, the sound pack's result and the rescan's
// reply, read without ever throwing on odd JSON; and the texts the packs dialog derives from them
// (sizes, platform names, plug-in counts, the reinstall offer).

export interface PackSet {
  id: string;
  name: string;
  /** This platform's pack holds the set. */
  here: boolean;
  plugins: string[];
  maker: string;
  licence: string;
}

export interface Pack {
  id: string;
  name: string;
  purpose: string;
  /** There is a build of the pack for this platform. */
  available: boolean;
  installed: boolean;
  /** A newer version than the installed one exists. */
  update: boolean;
  /** Download bytes, when known. */
  size: number | null;
  /** Installed bytes, when known. */
  unpacked: number | null;
  sets: PackSet[];
}

export interface PackList {
  packs: Pack[];
  /** Packs whose plug-ins an earlier version shipped with. */
  reinstall: string[];
  /** Installed packs made from an earlier version's plug-ins. */
  moved: string[];
  reinstallDismissed: boolean;
  platform: string;
  /** Why the fresh list did not come (the list shown is then the last one). */
  error: string | null;
  /** When the last good list was published. */
  listed: string | null;
  online: boolean;
  /** The packs folder. */
  folder: string | null;
}

export interface PackProgress {
  pack: string;
  /** "download", "check", or another phase while finishing. */
  phase: string;
  done: number;
  total: number;
}

export interface SoundPackResult {
  pack: string;
  files: number;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const bytes = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : null);
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
const optionalText = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

function readSet(v: unknown): PackSet | null {
  if (!isRecord(v) || typeof v.id !== 'string') return null;
  return { id: v.id, name: text(v.name) || v.id, here: v.here === true, plugins: texts(v.plugins), maker: text(v.maker), licence: text(v.licence) };
}

function readPack(v: unknown): Pack | null {
  if (!isRecord(v) || typeof v.id !== 'string' || v.id === '') return null;
  return {
    id: v.id,
    name: text(v.name) || v.id,
    purpose: text(v.purpose),
    available: v.available === true,
    installed: v.installed === true,
    update: v.update === true,
    size: bytes(v.size),
    unpacked: bytes(v.unpacked),
    sets: Array.isArray(v.sets) ? v.sets.map(readSet).filter((s): s is PackSet => s !== null) : [],
  };
}

/** The pack list of a reply; null when the reply is no list at all. */
export function readPackList(v: unknown): PackList | null {
  if (!isRecord(v)) return null;
  return {
    packs: Array.isArray(v.packs) ? v.packs.map(readPack).filter((p): p is Pack => p !== null) : [],
    reinstall: texts(v.reinstall),
    moved: texts(v.moved),
    reinstallDismissed: v.reinstallDismissed === true,
    platform: text(v.platform),
    error: optionalText(v.error),
    listed: optionalText(v.listed),
    online: v.online === true,
    folder: optionalText(v.folder),
  };
}

/** The reply of `install_sound_pack`. */
export function readSoundPackResult(v: unknown): SoundPackResult {
  const r = isRecord(v) ? v : {};
  return { pack: text(r.pack) || 'the sound pack', files: Math.floor(count(r.files)) };
}

/** Whether the rescan `rescan_plugins` started still runs. */
export function readScanning(v: unknown): boolean {
  return isRecord(v) && v.scanning === true;
}

/** The platform as the dialog names it. */
export function platformName(platform: string): string {
  return platform === 'windows' ? 'Windows' : platform === 'macos' ? 'Mac' : platform === 'linux' ? 'Linux' : 'this computer';
}

/** A size for people: from 10^9 bytes in GB with one decimal, below in whole MB and never under 1 MB. */
export function sizeText(size: number | null): string {
  if (size === null) return '';
  if (size >= 1e9) return `${(size / 1e9).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(size / 1e6))} MB`;
}

/** The plug-ins a pack brings here: every set of this platform's pack counts at least one. */
export function pluginCount(pack: Pack): number {
  return pack.sets.reduce((n, s) => (s.here ? n + Math.max(1, s.plugins.length) : n), 0);
}

export function pluginCountText(n: number): string {
  return `${n} ${n === 1 ? 'plugin' : 'plugins'}`;
}

/** The packs the reinstall offer names: listed for reinstalling, available, not installed, and the offer not dismissed. */
export function reinstallCandidates(list: PackList | null): Pack[] {
  if (!list || list.reinstallDismissed) return [];
  const wanted = new Set(list.reinstall);
  return list.packs.filter((p) => wanted.has(p.id) && p.available && !p.installed);
}

/** The reinstall offer's button: "Reinstall it", or "Reinstall all n" with the sizes' total when above 0. */
export function reinstallLabel(candidates: readonly Pack[]): string {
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
