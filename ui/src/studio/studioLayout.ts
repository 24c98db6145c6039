// The studio layout's rules: the pane's height, the two resizers' keys, the face the pane shows and
// the plug-in insert with its refusals (the change runner the faces run through is
// document/changes.ts's, named here for the studio's own modules).

import type { DocumentClient, Operation } from '../document/client';
import type { ChangeRunner } from '../document/changes';
import type { EffectSpec, ProjectAudioTrack, ProjectBus, ProjectMidiTrack, TrackSetup } from '../generated/commands';
import type { Song } from '../document/types';
import type { AutoRow } from '../automation/lanes';
import type { EffectInfo } from '../devices/catalog';
import type { SetPluginParam } from '../devices/plugins/SlotPanels';
import { isRecord } from '../settings/store';
import type { DetailTab, Layout } from '../settings/layout';
import { tabEditorCovers } from '../settings/layout';
import { listedPlugin, newEffectSpec } from '../browser/drag';

export type StudioLayoutKind = 'full' | 'panels' | 'score' | 'mixer';

export const BROWSER_MIN = 170;
export const BROWSER_MAX = 380;
export const BROWSER_DEFAULT = 210;
export const PANE_MIN = 150;
export const PANE_DEFAULT = 245;
export const PANE_MIXER_DEFAULT = 470;
/**
 * The Clip face's height while the stored one is the default: its head, toolbar and view switch
 * take about 110 px, and what is left shows the note editors' working area (the piano roll at
 * least an octave of 18-px rows) and the tab clip's first staff.
 */
export const PANE_CLIP_DEFAULT = 420;
export const SCORE_ROOM = 140;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The tallest pane that leaves the score its room (140 px until the score's is measured). */
export function paneMax(windowArea: number, chrome: number, scoreRoom: number = SCORE_ROOM): number {
  return Math.max(190, Math.round(windowArea - chrome - scoreRoom));
}

/**
 * The least height the score column above the pane needs to stay usable: what it holds besides
 * the tab viewport (overview, sections strip, time ruler, recording panels), the ruler at the
 * viewport's top and the whole of the first track's lane, with its staff and header. Null while
 * there is no track to measure.
 */
export function scoreRoomOf(upper: HTMLElement): number | null {
  const viewport = upper.querySelector<HTMLElement>('.tab-viewport');
  const host = viewport?.closest<HTMLElement>('.track-host');
  const overlays = host?.querySelector<HTMLElement>(':scope > .track-overlays');
  const lane = upper.querySelector<HTMLElement>('.track-header-block');
  const column = viewport?.closest<HTMLElement>('.score-column');
  if (!viewport || !overlays || !lane || !host || !column) return null;
  let chrome = 0;
  // Heights as laid out by their own content: the workspace may be squeezed, these are not.
  for (let box: HTMLElement | null = host; box && box !== column; box = box.parentElement) {
    const parent: HTMLElement | null = box.parentElement;
    if (!parent) break;
    for (const sibling of Array.from(parent.children)) {
      if (sibling !== box && sibling instanceof HTMLElement && getComputedStyle(sibling).position !== 'absolute') chrome += sibling.offsetHeight;
    }
  }
  // The viewport's horizontal scroll bar, if it draws one.
  const scroll = viewport.querySelector<HTMLElement>('.tab-scroll');
  const bar = scroll ? Math.max(0, scroll.offsetHeight - scroll.clientHeight) : 0;
  return Math.ceil(chrome + overlays.offsetTop + lane.offsetHeight + bar + 4);
}

/**
 * The pane's height: the stored one (while still at the default, 470 for the mixer and 420 for
 * the Clip face), kept within 150…max, so that the score above keeps its room.
 */
export function paneHeight(stored: number, face: DetailTab | null, max: number): number {
  const wanted = stored !== PANE_DEFAULT ? stored : face === 'mixer' ? PANE_MIXER_DEFAULT : face === 'clip' ? PANE_CLIP_DEFAULT : stored;
  return clamp(wanted, PANE_MIN, max);
}

/** A key on the pane resizer: the new height, or null for other keys. */
export function paneKey(key: string, shift: boolean, height: number, max: number): number | null {
  const step = shift ? 64 : 16;
  switch (key) {
    case 'ArrowUp':
      return clamp(height + step, PANE_MIN, max);
    case 'ArrowDown':
      return clamp(height - step, PANE_MIN, max);
    case 'Home':
      return PANE_MIN;
    case 'End':
      return max;
    case 'Enter':
      return clamp(PANE_DEFAULT, PANE_MIN, max);
    default:
      return null;
  }
}

/** A key on the browser resizer: towards the score makes the browser narrower. */
export function browserKey(key: string, shift: boolean, width: number, side: 'left' | 'right'): number | null {
  const step = shift ? 48 : 12;
  const towardsScore = side === 'left' ? 'ArrowRight' : 'ArrowLeft';
  const away = side === 'left' ? 'ArrowLeft' : 'ArrowRight';
  if (key === towardsScore) return clamp(width - step, BROWSER_MIN, BROWSER_MAX);
  if (key === away) return clamp(width + step, BROWSER_MIN, BROWSER_MAX);
  return null;
}

/** The browser's width while dragging: mirrored when the browser is on the right. */
export function browserDrag(startWidth: number, dx: number, side: 'left' | 'right'): number {
  return clamp(Math.round(startWidth + (side === 'right' ? -dx : dx)), BROWSER_MIN, BROWSER_MAX);
}

/** The face the "full" pane shows, or null when the pane is hidden. */
export function paneFace(layout: Layout): DetailTab | null {
  if (!layout.detail || tabEditorCovers(layout)) return null;
  if (layout.detailTab === 'mixer' && layout.mixerPlace !== 'detail') return 'devices';
  return layout.detailTab;
}

const TAB_NAMES: Record<DetailTab, string> = { clip: 'Clip', devices: 'Devices', mixer: 'Mixer', routing: 'Routing' };

/** A detail tab's tooltip in the full layout, keys already filled in. */
export function detailTabTitle(tab: 'clip' | 'devices', showing: boolean, track: number | null, keys: { detail: string; clipDevices: string }): string {
  if (showing) return `Hide the detail view${keys.detail ? ` (${keys.detail})` : ''}`;
  const target = track === null ? 'for the song' : `for track ${track}`;
  return `${TAB_NAMES[tab]} ${target} (${keys.clipDevices} switches Clip and Devices; ${keys.detail} shows or hides the view)`;
}

// Change runner --------------------------------------------------------------------------------

export { ChangeRunner, DOCUMENT_UNAVAILABLE, type ChangeContext } from '../document/changes';

/**
 * A change run that waits for `settled` (the window store's reads after the change) before the run
 * ends, and so before the pane takes its next change: the clip face builds each change on the clip
 * as the store holds it (a drum step toggles in the notes shown), and a click taken while the store
 * still held the clip from before the last change would build on that and undo it. It waits
 * whether or not the change went through.
 */
export function runUntilSettled<C>(
  run: (operation: (client: C) => Promise<unknown>) => Promise<boolean>,
  settled: () => Promise<unknown>,
): (operation: (client: C) => Promise<unknown>) => Promise<boolean> {
  return (operation) =>
    run(async (client) => {
      try {
        return await operation(client);
      } finally {
        await settled().catch(() => null);
      }
    });
}

// Plug-in insert -----------------------------------------------------------------------------

export interface PluginRef {
  format: string;
  path: string;
  cid: string;
  name: string;
  [field: string]: unknown;
}

export interface InsertRequest {
  kind: 'effect' | 'instrument' | 'other';
  plugin: PluginRef;
  /** Where an effect goes in the chain; appended without one. */
  index?: number | null;
}

export interface InsertState {
  hasSong: boolean;
  inserting: boolean;
  hasTrackSettings: boolean;
  busy: boolean;
}

export const INSERT_REFUSALS = {
  notPlaceable: (name: string) => `${name} is not an effect or an instrument, so it can't go on a track.`,
  noSong: 'Open a song in the main window first.',
  inserting: 'Tunvale is still adding the last plugin: try again in a moment.',
  loading: "The main window's song is still loading: try again in a moment.",
  busy: 'Tunvale is busy with another change: try again in a moment.',
  notListed: "That plugin isn't in Tunvale's list of scanned plugins, so it can't go on a track: scan for plugins, then try again.",
} as const;

/** The main window's answer to an insert that went ahead: what the track now has. */
export function insertDoneText(kind: InsertRequest['kind'], name: string, track: number): string {
  return kind === 'instrument' ? `${name} now plays track ${track}.` : `Added: ${name} to track ${track}.`;
}

/** The answer when the insert's command failed (the main window shows why). */
export function insertFailedText(name: string): string {
  return `${name} was not added: see the message in the main window.`;
}

export const UNREADABLE_PLUGIN = 'Tunvale could not read that plugin.';

/** Reads a plug-in reference from a request; null when it lacks its format, path or class id. */
export function readPluginRef(value: unknown): PluginRef | null {
  if (!isRecord(value)) return null;
  const { format, path, cid, name } = value;
  if (typeof format !== 'string' || typeof path !== 'string' || typeof cid !== 'string' || format === '' || path === '') return null;
  return { ...value, format, path, cid, name: typeof name === 'string' && name !== '' ? name : path.slice(path.lastIndexOf('/') + 1) };
}

export { listedPlugin };

/** The first refusal of an insert, in order, or null when it may go ahead. */
export function insertRefusal(request: InsertRequest, state: InsertState): string | null {
  if (request.kind === 'other') return INSERT_REFUSALS.notPlaceable(request.plugin.name);
  if (!state.hasSong) return INSERT_REFUSALS.noSong;
  if (state.inserting) return INSERT_REFUSALS.inserting;
  if (!state.hasTrackSettings) return INSERT_REFUSALS.loading;
  if (state.busy) return INSERT_REFUSALS.busy;
  return null;
}

/** The commands of an insert on a tab track whose effects are given. */
export function insertCommand(request: InsertRequest, track: number, effects: readonly EffectSpec[]): Operation<'set_track_setup' | 'set_track_effects'> {
  const reference = { ...request.plugin, state: null };
  if (request.kind === 'instrument') {
    return { name: 'set_track_setup', args: { track, setup: { source: { type: 'plugin', plugin: reference } } } };
  }
  const added: EffectSpec = { id: '', kind: 'plugin', plugin: request.plugin, params: {}, bypass: false };
  const list = [...effects];
  const at = typeof request.index === 'number' && request.index >= 0 && request.index <= list.length ? request.index : list.length;
  list.splice(at, 0, added);
  return { name: 'set_track_effects', args: { track, effects: list } };
}

/**
 * Runs an insert: the refusals in order, then the check against the scanned plug-ins (a request
 * from a drop or another window names a file; only a plug-in Tunvale scanned may be loaded).
 */
export async function runInsert(
  request: InsertRequest,
  state: InsertState,
  deps: { pluginList(): Promise<unknown>; track: number; effects: readonly EffectSpec[]; runner: ChangeRunner; setInserting(on: boolean): void; showDevices(): void },
): Promise<string> {
  const refusal = insertRefusal(request, state);
  if (refusal) return refusal;
  deps.setInserting(true);
  try {
    let list: unknown = null;
    try {
      list = await deps.pluginList();
    } catch {
      list = null;
    }
    if (!listedPlugin(list, request.plugin)) return INSERT_REFUSALS.notListed;
    deps.showDevices();
    const command = insertCommand(request, deps.track, deps.effects);
    const ok = await deps.runner.run((client) => client.command(command));
    return ok ? '' : insertFailedText(request.plugin.name);
  } finally {
    deps.setInserting(false);
  }
}

// Services for the pane's faces ------------------------------------------------------------

/** Adds a built-in effect {id "", kind, params {}, bypass false} at the index given, else at the end. */
export function builtInEffectCommand(track: number, effects: readonly EffectSpec[], kind: string, index?: number | null): Operation<'set_track_effects'> {
  const list = [...effects];
  const at = typeof index === 'number' && Number.isInteger(index) && index >= 0 && index <= list.length ? index : list.length;
  list.splice(at, 0, newEffectSpec(kind));
  return { name: 'set_track_effects', args: { track, effects: list } };
}

export interface PollingState {
  kind: StudioLayoutKind;
  /** The face the "full" pane shows (null when hidden). */
  face: DetailTab | null;
  active: boolean;
  hasSong: boolean;
  hasSettings: boolean;
  changing: boolean;
}

/**
 * Whether the tab track's plug-in slots are polled: only while their devices can show (the
 * devices face polls them with useSlotStatus while it is mounted and this holds).
 */
export function slotPollingGate(state: PollingState): boolean {
  if (!state.active || !state.hasSong || !state.hasSettings || state.changing) return false;
  return state.kind === 'panels' || (state.kind === 'full' && state.face === 'devices');
}

// The faces' one props contract -------------------------------------------------------------

/** An audio track, MIDI track or bus selected in the arrangement, with its automation row. */
export interface SelectedRowContext {
  kind: 'audio' | 'midi' | 'bus';
  id: string;
  /** The row's record in the arrangement. */
  record: ProjectAudioTrack | ProjectMidiTrack | ProjectBus;
  /** Its automation context: row "bus:<id>" with bus lanes, else the track id with audio or MIDI lanes. */
  automation: AutoRow;
}

/** The automation context of an arrangement row. */
export function rowAutomation(kind: SelectedRowContext['kind'], id: string, name: string): AutoRow {
  return { id: kind === 'bus' ? `bus:${id}` : id, kind, name, index: -1 };
}

/**
 * What the studio layout hands every face of its pane (clip, devices, mixer, routing) and the
 * faces of the studio views that plug into it.
 */
export interface FaceProps {
  song: Song;
  client: DocumentClient;
  /** The change runner: serialised through the document client, settings read again after. */
  run: ChangeRunner['run'];
  /** The built-in effect catalogue, read once when the layout was first shown (null until read). */
  catalog: readonly EffectInfo[] | null;
  /** The sampled instruments (`list_instruments`), read once with the catalogue (null until read). */
  instruments: readonly unknown[] | null;
  /** Busy with a change, inserting a plug-in, the document changing or the track settings unread. */
  disabled: boolean;
  showError(text: string): void;
  /** The arrangement row selected, when it exists. */
  selectedRow: SelectedRowContext | null;
  /** The automation context of what the face shows: the selected row's, else null (the tab track). */
  automation: AutoRow | null;
  /** The cursor's tab track (from 0) and its project settings entry (null while unread). */
  track: number;
  trackSettings: TrackSetup | null;
  /** A slot panel's parameter set; resolves with the set's reply, refused "Document unavailable" without a song or while the document changes. */
  setPluginParam: SetPluginParam;
  /** Adds a built-in effect to the tab track's chain at the index, else at the end; ignored while disabled. */
  addEffect(kind: string, index?: number | null): void;
  /** Whether the tab track's plug-in slots may be polled now (see slotPollingGate). */
  slotPolling: boolean;
}
