// The plug-in slot panels' data and words: the slot status list, the health record and its line,
// the built-in panel reply, meter readings, the parameter list with its search and paging, and the
// instrument input's sources and level.

import type { ArrangementReply, MeterReading as PluginMeterReading, PanelControl, PluginPanel, PluginParam, PluginStatus } from '../../generated/commands';
import type { PanelControlRecord } from '../controls/Controls';

export const STATUS_POLL_MS = 3000;
export const EDITOR_POLL_MS = 2000;
export const METER_POLL_MS = 67;
/** Rows shown at a time in the parameter inspector and the panel's "More parameters". */
export const PAGE = 100;

export const TEXTS = {
  unavailable: 'Plugin status unavailable',
  checking: 'Checking plugin…',
  notReported: 'Plugin slot not reported by the engine.',
  running: 'Running',
  perChannel: 'mono, one instance per channel',
  starting: 'Starting plugin…',
  crashed: 'Plugin crashed',
  failed: 'Plugin failed to load',
  noReason: 'No reason reported by the engine.',
  openEditor: 'Original panel',
  closeEditor: 'Close original panel',
  wait: 'Please wait…',
  noEditor: 'Editor unavailable until the plugin slot is ready.',
  showPanel: 'Tunvale panel',
  hidePanel: 'Hide Tunvale panel',
  panelNote: 'Controls apply live as you move them. Changes save with the song and are not undoable. Refresh after using the original panel.',
  refreshPanel: 'Refresh panel',
  retryPanel: 'Retry panel',
  applying: 'Applying parameter…',
  reading: 'Reading panel…',
  metersPaused: 'Meters paused; values may be stale: ',
  retryMeters: 'Retry meters',
  readFailed: 'Could not refresh panel. ',
  lastRead: 'Values below are from the last successful read. ',
  automatic: 'Automatic parameter layout',
  noControls: 'This plugin exposes no panel controls.',
  refused: 'Panel unavailable; refresh before adjusting.',
  inspect: 'Inspect parameters',
  hideParams: 'Hide parameters',
  paramsNote: 'Reported values. Edit in the plugin window, then refresh.',
  refreshValues: 'Refresh values',
  loadingParams: 'Loading parameters…',
  noParams: 'This plugin exposes no parameters.',
  noMatch: 'No matching parameters.',
  unavailableValue: 'Unavailable',
  inputTitle: "What is arriving at the instrument's audio input",
  inputSilent: "Nothing chosen: the instrument's audio input is silent",
  gyreHint: "In GYRE, set a layer's Source or Impulse to INPUT to use this sound.",
  noInput: 'This plugin has no audio input now. Choose None to clear it.',
} as const;

/** The built-in id of the program's own instrument. */
export const FERNHOLLOW = 'fernhollow';

// Slot status -------------------------------------------------------------------------------

/** A slot's status as the slots show it (readStatusList): no reason and no built-in as null. */
export type SlotStatus = Required<PluginStatus>;

export interface Health {
  /** The JSON text of the key list that was polled. */
  signature: string;
  slots: SlotStatus[];
  /** Empty when the last poll was fine. */
  error: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The `plugin_status` reply as the slots show it: no reason and no built-in as null, the latency and the late blocks whole and at least 0. */
export function readStatusList(reply: readonly PluginStatus[]): SlotStatus[] {
  const whole = (n: number) => (Number.isFinite(n) ? Math.max(0, Math.round(n)) : 0);
  return reply.map((s) => ({
    key: s.key,
    name: s.name,
    state: s.state,
    reason: s.reason ? s.reason : null,
    latency: whole(s.latency),
    audioInput: s.audioInput,
    lateBlocks: whole(s.lateBlocks),
    builtin: s.builtin ? s.builtin : null,
    editor: s.editor,
    instances: s.instances === 2 ? 2 : 1,
  }));
}

/** The key list's signature: its JSON text. */
export function keySignature(keys: readonly string[]): string {
  return JSON.stringify(keys);
}

/** The slot of `key` in a health record read for `signature`; undefined while not yet read, null when missing. */
export function slotOf(health: Health | null, signature: string, key: string): SlotStatus | null | undefined {
  if (!health || health.signature !== signature || health.error !== '') return undefined;
  return health.slots.find((s) => s.key === key) ?? null;
}

export interface HealthLine {
  text: string;
  failed: boolean;
  title?: string;
}

/** The health line of one slot. */
export function healthLine(health: Health | null, signature: string, key: string): HealthLine {
  if (health && health.signature === signature && health.error !== '') return { text: TEXTS.unavailable, failed: false, title: health.error };
  const slot = slotOf(health, signature, key);
  if (slot === undefined) return { text: TEXTS.checking, failed: false };
  if (slot === null) return { text: TEXTS.notReported, failed: false };
  if (slot.state === 'running') {
    const late = slot.lateBlocks === 0 ? '' : ` · ${slot.lateBlocks} late ${slot.lateBlocks === 1 ? 'block' : 'blocks'}`;
    const pair = slot.instances === 2 ? ` · ${TEXTS.perChannel}` : '';
    return { text: `${TEXTS.running}${pair} · ${slot.latency} frames latency${late}`, failed: false };
  }
  if (slot.state === 'starting') return { text: TEXTS.starting, failed: false };
  const head = slot.state === 'crashed' ? TEXTS.crashed : TEXTS.failed;
  return { text: `${head}: ${slot.reason ?? TEXTS.noReason}`, failed: true };
}

// The built-in panel -------------------------------------------------------------------------

export interface PanelSection {
  title: string;
  controls: PanelControlRecord[];
}

export interface PanelReply {
  plugin: string;
  credit: { by: string; licence: string } | null;
  designed: boolean;
  sections: PanelSection[];
  more: PanelControlRecord[];
}

/** A declared control as the panel's controls take it. */
function readControl(c: PanelControl): PanelControlRecord {
  return { id: c.id, label: c.label, kind: c.kind, size: c.size, value: c.value, display: c.display, steps: c.steps, default: c.default };
}

/** The `plugin_panel` reply as the panel draws it: a plug-in without a name is "Plugin", only the credit's two lines kept. */
export function readPanel(reply: PluginPanel): PanelReply {
  return {
    plugin: reply.plugin || 'Plugin',
    credit: reply.credit ? { by: reply.credit.by, licence: reply.credit.licence } : null,
    designed: reply.designed,
    sections: reply.sections.map((s) => ({ title: s.title, controls: s.controls.map(readControl) })),
    more: reply.more.map(readControl),
  };
}

/** Whether the shown part of the panel holds a meter: in a section, or among the shown extra controls. */
export function panelHasMeters(panel: PanelReply | null, moreOpen: boolean, moreShown: number): boolean {
  if (!panel) return false;
  if (panel.sections.some((s) => s.controls.some((c) => c.kind === 'meter'))) return true;
  return moreOpen && panel.more.slice(0, moreShown).some((c) => c.kind === 'meter');
}

export type MeterReading = Pick<PluginMeterReading, 'value' | 'display'>;

/** The `plugin_meters` readings by the JSON text of their ids; values outside 0…1 are left out. */
export function meterMap(readings: readonly PluginMeterReading[]): Map<string, MeterReading> {
  const out = new Map<string, MeterReading>();
  for (const m of readings) {
    if (!Number.isFinite(m.value) || m.value < 0 || m.value > 1) continue;
    out.set(JSON.stringify(m.id ?? null), { value: m.value, display: m.display });
  }
  return out;
}

/**
 * A panel's latest meter readings, which its meters subscribe to by the JSON text of their ids: a
 * reply tells only the meters whose reading changed, and nothing else of the panel hears of it.
 */
export class MeterStore {
  private readings: ReadonlyMap<string, MeterReading> = new Map();
  private readonly listeners = new Map<string, Set<() => void>>();

  reading(id: string): MeterReading | undefined {
    return this.readings.get(id);
  }

  /** Takes a reply's readings in place of the last ones; a meter left out shows its own value again. */
  set(next: ReadonlyMap<string, MeterReading>): void {
    const before = this.readings;
    this.readings = next;
    for (const [id, listeners] of this.listeners) {
      const a = before.get(id);
      const b = next.get(id);
      if (a === b || (a !== undefined && b !== undefined && a.value === b.value && a.display === b.display)) continue;
      for (const listener of [...listeners]) listener();
    }
  }

  /** Forgets every reading without telling the meters: a new read of the panel makes new ones. */
  clear(): void {
    this.readings = new Map();
  }

  subscribe(id: string, listener: () => void): () => void {
    let listeners = this.listeners.get(id);
    if (!listeners) {
      listeners = new Set();
      this.listeners.set(id, listeners);
    }
    listeners.add(listener);
    return () => {
      const now = this.listeners.get(id);
      if (!now) return;
      now.delete(listener);
      if (now.size === 0) this.listeners.delete(id);
    };
  }
}

/** "Show next <k>": the smaller of a page and what is left. */
export function nextCount(total: number, shown: number): number {
  return Math.max(0, Math.min(PAGE, total - shown));
}

// The parameter inspector --------------------------------------------------------------------

/** What a parameter row shows of a parameter. */
export type ReportedParam = Pick<PluginParam, 'id' | 'title' | 'display' | 'value'>;

const idText = (id: unknown) => (typeof id === 'string' ? id : JSON.stringify(id));

/** The title a row shows: the parameter's, else "Parameter <id>". */
export function paramTitle(p: ReportedParam): string {
  return p.title !== '' ? p.title : `Parameter ${idText(p.id)}`;
}

/** The value a row shows: the plug-in's words, else the normalized value, else "Unavailable". */
export function paramValueText(p: ReportedParam): string {
  if (p.display !== '') return p.display;
  if (p.value !== null && p.value !== undefined) return `${(p.value * 100).toFixed(1)}% (normalized)`;
  return TEXTS.unavailableValue;
}

/** The parameters whose title holds the search, case-insensitive. */
export function matchingParams(params: readonly ReportedParam[], search: string): ReportedParam[] {
  const s = search.trim().toLowerCase();
  if (s === '') return [...params];
  return params.filter((p) => p.title.toLowerCase().includes(s));
}

// The instrument input ------------------------------------------------------------------------

export interface InputSource {
  id: string;
  name: string;
}

export interface InputChoices {
  tracks: InputSource[];
  buses: InputSource[];
}

/**
 * The sources an instrument can hear: tab tracks with an id (their setting name, else the song
 * name, else "Track <n>"), audio tracks and MIDI tracks, then the buses that are not cue mixes;
 * never the track itself.
 */
export function inputChoices(
  tabTracks: ReadonlyArray<{ id: unknown; name: unknown; songName?: unknown }>,
  arrangement: ArrangementReply | null,
  self: string,
): InputChoices {
  const tracks: InputSource[] = [];
  tabTracks.forEach((t, i) => {
    const id = text(t.id);
    if (id === '' || id === self) return;
    tracks.push({ id, name: text(t.name) || text(t.songName) || `Track ${i + 1}` });
  });
  for (const r of [...(arrangement?.audioTracks ?? []), ...(arrangement?.midiTracks ?? [])]) {
    const id = r.id ?? '';
    if (id !== '' && id !== self) tracks.push({ id, name: r.name || id });
  }
  const buses = (arrangement?.buses ?? [])
    .filter((b) => b.kind !== 'cue')
    .flatMap((b) => (b.id && b.id !== self ? [{ id: b.id, name: b.name || b.id }] : []));
  return { tracks, buses };
}

/** The select's value: the chosen source when it is still offered, else "" (None). */
export function shownInput(choices: InputChoices, chosen: string | null): string {
  if (!chosen) return '';
  return choices.tracks.some((t) => t.id === chosen) || choices.buses.some((b) => b.id === chosen) ? chosen : '';
}

/** The next input level: the louder side, or the previous one falling by 0.7. */
export function nextLevel(pair: readonly [number, number] | undefined, previous: number): number {
  const l = pair ? pair[0] : 0;
  const r = pair ? pair[1] : 0;
  return Math.max(l, r, 0.7 * previous);
}

/** The meter bar's width in percent: (20 log10 level + 60) / 60, clamped; 0 for silence. */
export function levelWidth(level: number): number {
  if (!(level > 0)) return 0;
  const w = ((20 * Math.log10(level) + 60) / 60) * 100;
  return Math.min(100, Math.max(0, w));
}
