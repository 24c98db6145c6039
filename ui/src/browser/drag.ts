// The drag-and-drop vocabulary the browsers, devices, strips, session and arrangement share: the
// drag types with their payloads, the decoding of a drop (first match wins), the drop rules on a
// track, bus, master or the empty area under the tracks, the slot drag in progress, and the test
// of whether a screen point lies over a view's drop area.
//
// The web view also takes drags from other programs, so every payload is capped, shape-checked
// and ignored when malformed, and a dropped plug-in is only loaded once the scanned plug-in list
// holds it (see `pluginDropRefusal`).

import type { ClipRef } from '../document/types';
import type { Operation } from '../document/client';
import type { Args, EffectSpec, MidiEffect, PluginRef as PluginRecord, SoundSource } from '../generated/commands';
import { isRecord } from '../settings/store';

export const DRAG = {
  plugin: 'text/ortle-plugin',
  effect: 'text/ortle-effect',
  source: 'text/ortle-source',
  midiEffect: 'text/tunvale-midi-effect',
  sound: 'text/tunvale-sound',
  song: 'text/tunvale-song',
  sample: 'text/tunvale-sample',
  slot: 'text/tunvale-slot',
  rigTile: 'text/tunvale-rig-tile',
  strip: 'text/ortle-strip',
} as const;

/** The largest payload read from a drop; larger ones are ignored. */
export const MAX_PAYLOAD = 64 * 1024;

/** A plug-in reference a drop carries: every member given, and no state yet (the slot gets one once placed). */
export type PluginRef = Required<Omit<PluginRecord, 'state'>> & { state: null };

export type DropItem =
  | { type: 'effect'; name: string; spec: Record<string, unknown>; plugin: PluginRef | null }
  | { type: 'instrument'; name: string; source: Record<string, unknown>; plugin: PluginRef | null }
  | { type: 'midiEffect'; name: string; effect: Record<string, unknown> }
  | { type: 'sound'; name: string; program: number; drums: boolean };

/** What a drag source writes: type → text. */
export type DragData = Array<[string, string]>;

interface Writable {
  setData(type: string, text: string): void;
  effectAllowed: string;
}

/** Writes a drag's data and allowed effect onto a DataTransfer. */
export function startDrag(transfer: Writable | null | undefined, data: DragData, allowed: 'copy' | 'move' | 'copyMove' = 'copy'): void {
  if (!transfer) return;
  for (const [type, text] of data) transfer.setData(type, text);
  transfer.effectAllowed = allowed;
}

const json = (value: unknown) => JSON.stringify(value);

/** A plug-in row or program instrument: the info as it came from the plug-in list. */
export function pluginDrag(info: Record<string, unknown>, name: string): DragData {
  return [
    [DRAG.plugin, json(info)],
    ['text/plain', name],
  ];
}

/** A built-in audio effect: its kind only (no text/plain). */
export function effectDrag(kind: string): DragData {
  return [[DRAG.effect, kind]];
}

export function sourceDrag(name: string, source: Record<string, unknown>): DragData {
  return [
    [DRAG.source, json({ name, source })],
    ['text/plain', name],
  ];
}

export function midiEffectDrag(name: string, kind: string): DragData {
  return [
    [DRAG.midiEffect, json({ name, kind })],
    ['text/plain', name],
  ];
}

export function soundDrag(name: string, program: number, drums: boolean): DragData {
  return [
    [DRAG.sound, json({ name, program, drums })],
    ['text/plain', name],
  ];
}

export function songDrag(path: string, name: string): DragData {
  return [
    [DRAG.song, path],
    ['text/plain', name],
  ];
}

/** A sample of the song: its path, with the sample source so that tracks take it like any source. */
export function sampleDrag(path: string, name: string): DragData {
  return [
    [DRAG.sample, path],
    [DRAG.source, json({ name, source: { type: 'sample', file: path, settings: {} } })],
    ['text/plain', name],
  ];
}

// Decoding ----------------------------------------------------------------------------------

/** Reads a payload: null when absent, too long or not text. */
function payload(read: (type: string) => string, type: string): string | null {
  let text: unknown;
  try {
    text = read(type);
  } catch {
    return null;
  }
  if (typeof text !== 'string' || text === '' || text.length > MAX_PAYLOAD) return null;
  return text;
}

function jsonPayload(read: (type: string) => string, type: string): Record<string, unknown> | null {
  const text = payload(read, type);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The reference stored in a project, built from a plug-in info; null without format, path or class id. */
export function pluginRefOf(info: unknown): PluginRef | null {
  if (!isRecord(info)) return null;
  const format = text(info.format);
  const path = text(info.path);
  const cid = text(info.cid);
  if (format === '' || path === '' || cid === '') return null;
  const name = text(info.name) || path.slice(path.lastIndexOf('/') + 1);
  return { format, path, cid, name, vendor: text(info.vendor), state: null };
}

/** A new effect spec of a built-in kind. */
export function newEffectSpec(kind: string): Record<string, unknown> {
  return { id: '', kind, params: {}, bypass: false };
}

/**
 * Decodes a drop; the first match wins. `knownKinds` tells whether the receiver knows a built-in
 * effect kind (its catalogue); `effectName` names it.
 */
export function decodeDrop(
  read: (type: string) => string,
  knownKinds: (kind: string) => boolean,
  effectName: (kind: string) => string = (kind) => kind,
): DropItem | null {
  const plugin = jsonPayload(read, DRAG.plugin);
  if (plugin && typeof plugin.path === 'string' && plugin.path !== '') {
    const ref = pluginRefOf(plugin);
    if (ref && plugin.kind === 'effect') {
      return { type: 'effect', name: ref.name, plugin: ref, spec: { id: '', kind: 'plugin', plugin: ref, params: {}, bypass: false } };
    }
    if (ref && plugin.kind === 'instrument') {
      return { type: 'instrument', name: ref.name, plugin: ref, source: { type: 'plugin', plugin: ref } };
    }
  }
  const kind = payload(read, DRAG.effect);
  if (kind !== null && kind.length <= 200 && knownKinds(kind)) {
    return { type: 'effect', name: effectName(kind), plugin: null, spec: newEffectSpec(kind) };
  }
  const source = jsonPayload(read, DRAG.source);
  if (source && isRecord(source.source) && typeof source.source.type === 'string' && source.source.type !== '') {
    const inner = source.source;
    const ref = inner.type === 'plugin' ? pluginRefOf(inner.plugin) : null;
    if (inner.type !== 'plugin' || ref) {
      return { type: 'instrument', name: text(source.name) || 'Instrument', plugin: ref, source: ref ? { ...inner, plugin: ref } : inner };
    }
  }
  const midi = jsonPayload(read, DRAG.midiEffect);
  if (midi && typeof midi.kind === 'string' && midi.kind !== '') {
    return { type: 'midiEffect', name: text(midi.name) || midi.kind, effect: newEffectSpec(midi.kind) };
  }
  const sound = jsonPayload(read, DRAG.sound);
  if (sound && Number.isInteger(sound.program) && (sound.program as number) >= 0 && (sound.program as number) <= 127) {
    return { type: 'sound', name: text(sound.name) || 'Sound', program: sound.program as number, drums: sound.drums === true };
  }
  return null;
}

/** Reads `{track, row}` of a slot drag; null when malformed. */
export function decodeSlot(read: (type: string) => string): { track: number; row: number } | null {
  const slot = jsonPayload(read, DRAG.slot);
  if (!slot || !Number.isInteger(slot.track) || !Number.isInteger(slot.row) || (slot.track as number) < 0 || (slot.row as number) < 0) return null;
  return { track: slot.track as number, row: slot.row as number };
}

/** Reads a rig tile's index; null when malformed. */
export function decodeRigTile(read: (type: string) => string): number | null {
  const value = payload(read, DRAG.rigTile);
  if (value === null || !/^\d{1,6}$/.test(value)) return null;
  return Number(value);
}

/** Reads `{id, kind}` of a strip grip; null when malformed. */
export function decodeStrip(read: (type: string) => string): { id: string; kind: string } | null {
  const strip = jsonPayload(read, DRAG.strip);
  if (!strip || typeof strip.kind !== 'string' || (typeof strip.id !== 'string' && typeof strip.id !== 'number')) return null;
  return { id: String(strip.id), kind: strip.kind };
}

/** Whether a drag carries something a track takes (read while dragging, when payloads are hidden). */
export function carriesTrackItem(types: readonly string[]): boolean {
  return [DRAG.plugin, DRAG.effect, DRAG.source, DRAG.midiEffect, DRAG.sound].some((t) => types.includes(t));
}

/** Copies every payload of a drop while the event lasts (payloads cannot be read after it). */
export function heldPayloads(transfer: Pick<DataTransfer, 'getData'>): (type: string) => string {
  const held = new Map<string, string>();
  for (const type of Object.values(DRAG)) {
    try {
      const text = transfer.getData(type);
      if (text.length <= MAX_PAYLOAD) held.set(type, text);
    } catch {
      // A type the drop does not carry.
    }
  }
  return (type) => held.get(type) ?? '';
}

/** Reads a song path of a drag; null when absent. */
export function decodeSong(read: (type: string) => string): string | null {
  return payload(read, DRAG.song);
}

// Drop rules ---------------------------------------------------------------------------------

export type DropTarget =
  | { kind: 'tab'; track: number; effects: readonly unknown[] | null }
  | { kind: 'audio'; id: unknown; effects: readonly unknown[] }
  | { kind: 'midi'; id: unknown; effects: readonly unknown[]; midiEffects: readonly unknown[] }
  | { kind: 'bus'; id: unknown; name: string; effects: readonly unknown[] }
  | { kind: 'master'; effects: readonly unknown[] }
  | { kind: 'empty'; after?: unknown };

/** One command a drop sends. */
export type DropStep = Operation;

export type DropPlan = { refusal: string } | { steps: DropStep[] } | null;

export const DROP_REFUSALS = {
  midiEffect: 'MIDI effects go on MIDI tracks (between the clips and the instrument).',
  instrumentOnAudio: 'Audio tracks take effects; drop an instrument on a tab or MIDI track.',
  instrumentOnBus: (name: string) => `${name} takes effects; drop an instrument on a tab or MIDI track.`,
  settingsLoading: "The track's settings are still loading: try again in a moment.",
  notListed: "That plugin isn't in Tunvale's plugin list: rescan, then drag it again.",
} as const;

function inserted(list: readonly unknown[], item: unknown, index: number | null | undefined): unknown[] {
  const next = [...list];
  const at = typeof index === 'number' && Number.isInteger(index) && index >= 0 && index <= next.length ? index : next.length;
  next.splice(at, 0, item);
  return next;
}

// Typed by hand: a drop carries effect specs and sound sources as the drag's JSON gave them, and
// the targets' lists and ids as the arrangement mirror read them, none checked against the
// declared types; the back end checks the arguments it takes.
const asSpecs = (list: unknown[]) => list as EffectSpec[];
const asMidiEffects = (list: unknown[]) => list as MidiEffect[];
const asSource = (source: Record<string, unknown>) => source as SoundSource;
const asId = (id: unknown) => id as string;

/** The commands a drop sends, its refusal, or null when the item does nothing there. */
export function dropPlan(item: DropItem, target: DropTarget, index?: number | null): DropPlan {
  if (target.kind === 'empty') {
    if (item.type === 'sound') {
      const args: Args['add_midi_track'] = { name: item.name, program: item.program, drums: item.drums };
      if (target.after !== undefined) args.after = target.after as string | null;
      return { steps: [{ name: 'add_midi_track', args }] };
    }
    if (item.type === 'instrument') {
      const args: Args['add_midi_track'] = { name: item.name, program: 0, drums: false, source: asSource(item.source) };
      if (target.after !== undefined) args.after = target.after as string | null;
      return { steps: [{ name: 'add_midi_track', args }] };
    }
    return null;
  }
  if (item.type === 'midiEffect') {
    if (target.kind !== 'midi') return { refusal: DROP_REFUSALS.midiEffect };
    return { steps: [{ name: 'update_midi_track', args: { id: asId(target.id), patch: { midiEffects: asMidiEffects(inserted(target.midiEffects, item.effect, index)) } } }] };
  }
  if (item.type === 'instrument' || item.type === 'sound') {
    if (target.kind === 'audio') return { refusal: DROP_REFUSALS.instrumentOnAudio };
    if (target.kind === 'bus') return { refusal: DROP_REFUSALS.instrumentOnBus(target.name) };
    if (target.kind === 'master') return { refusal: DROP_REFUSALS.instrumentOnBus('The master') };
    if (item.type === 'instrument') {
      return target.kind === 'tab'
        ? { steps: [{ name: 'set_track_setup', args: { track: target.track, setup: { source: asSource(item.source) } } }] }
        : { steps: [{ name: 'update_midi_track', args: { id: asId(target.id), patch: { source: asSource(item.source) } } }] };
    }
    return target.kind === 'tab'
      ? {
          steps: [
            { name: 'edit', args: { edits: [{ op: 'setTrackProps', track: target.track, props: { program: item.program } }], merge: false } },
            { name: 'set_track_setup', args: { track: target.track, setup: { source: { type: 'builtIn' } } } },
          ],
        }
      : { steps: [{ name: 'update_midi_track', args: { id: asId(target.id), patch: { program: item.program, drums: item.drums, source: { type: 'builtIn' } } } }] };
  }
  // An effect.
  switch (target.kind) {
    case 'tab':
      if (target.effects === null) return { refusal: DROP_REFUSALS.settingsLoading };
      return { steps: [{ name: 'set_track_effects', args: { track: target.track, effects: asSpecs(inserted(target.effects, item.spec, index)) } }] };
    case 'audio':
      return { steps: [{ name: 'update_audio_track', args: { id: asId(target.id), patch: { effects: asSpecs(inserted(target.effects, item.spec, index)) } } }] };
    case 'midi':
      return { steps: [{ name: 'update_midi_track', args: { id: asId(target.id), patch: { effects: asSpecs(inserted(target.effects, item.spec, index)) } } }] };
    case 'bus':
      return { steps: [{ name: 'update_bus', args: { id: asId(target.id), patch: { effects: asSpecs(inserted(target.effects, item.spec, index)) } } }] };
    case 'master':
      return { steps: [{ name: 'set_master_effects', args: { effects: asSpecs(inserted(target.effects, item.spec, index)) } }] };
  }
}

/** Whether the scanned plug-in list holds a plug-in with the same format, path and class id. */
export function listedPlugin(list: unknown, plugin: { format: string; path: string; cid: string }): boolean {
  const entries = Array.isArray(list) ? list : isRecord(list) && Array.isArray(list.plugins) ? list.plugins : [];
  return entries.some((e) => isRecord(e) && e.format === plugin.format && e.path === plugin.path && e.cid === plugin.cid);
}

/** A dropped plug-in loads only when it is in the plug-in list; the refusal otherwise (null when fine). */
export async function pluginDropRefusal(item: DropItem, pluginList: () => Promise<unknown>): Promise<string | null> {
  const plugin = item.type === 'effect' || item.type === 'instrument' ? item.plugin : null;
  if (!plugin) return null;
  let list: unknown = null;
  try {
    list = await pluginList();
  } catch {
    list = null;
  }
  return listedPlugin(list, plugin) ? null : DROP_REFUSALS.notListed;
}

/**
 * Runs a drop: the plug-in check, then the plan's commands in order through `send` (the change
 * runner's client). Rejects with the refusal sentence (a text, shown as it stands by the
 * receiving view); resolves false when the item does nothing there.
 */
export async function runDrop(
  item: DropItem,
  target: DropTarget,
  index: number | null | undefined,
  deps: { pluginList(): Promise<unknown>; send(step: DropStep): Promise<unknown> },
): Promise<boolean> {
  const plan = dropPlan(item, target, index);
  if (plan === null) return false;
  if ('refusal' in plan) throw plan.refusal;
  const refusal = await pluginDropRefusal(item, deps.pluginList);
  if (refusal) throw refusal;
  for (const step of plan.steps) await deps.send(step);
  return true;
}

// The slot drag in progress --------------------------------------------------------------------

export interface SlotDrag {
  from: 'session' | 'arrangement';
  track: number;
  row?: number;
  /** The arrangement clip carried towards the Session. */
  clip?: { from: 'arrangement' } & ClipRef;
}

type Listened = Pick<Window, 'addEventListener' | 'removeEventListener'>;

/**
 * Holds the slot drag in progress for views that cannot read the payload during the drag.
 *
 * A Session slot's drag may outlive the slot that started it: dragged over "Arrangement", the
 * Session view goes away mid-drag and its own end-of-drag handler with it. So while a Session
 * slot drag is held, the store also watches the window for the drag's end: a drop anywhere (read
 * by the drop's own handlers first), the end of the drag, the next press, or a drag of files from
 * outside coming in.
 */
export class SlotDragStore {
  private current: SlotDrag | null = null;
  private readonly listeners = new Set<() => void>();
  private unwatch: (() => void) | null = null;

  constructor(private readonly win: Listened | null = typeof window === 'undefined' ? null : window) {}

  get(): SlotDrag | null {
    return this.current;
  }

  set(drag: SlotDrag | null): void {
    const next = drag && (drag.from === 'session' || drag.from === 'arrangement') && Number.isInteger(drag.track) && drag.track >= 0 ? { ...drag } : null;
    if (next === null && this.current === null) return;
    this.current = next;
    this.watchEnd(next?.from === 'session');
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private watchEnd(on: boolean): void {
    this.unwatch?.();
    this.unwatch = null;
    const win = this.win;
    if (!on || !win) return;
    const held = this.current;
    // Ends this drag only: a later one is not ended by a timer left from this one.
    const end = () => {
      if (this.current === held) this.set(null);
    };
    const afterDrop = () => void setTimeout(end, 0);
    const filesComing = (e: Event) => {
      if (Array.from((e as DragEvent).dataTransfer?.types ?? []).includes('Files')) end();
    };
    win.addEventListener('drop', afterDrop);
    win.addEventListener('dragend', end, true);
    win.addEventListener('pointerdown', end, true);
    win.addEventListener('dragenter', filesComing, true);
    this.unwatch = () => {
      win.removeEventListener('drop', afterDrop);
      win.removeEventListener('dragend', end, true);
      win.removeEventListener('pointerdown', end, true);
      win.removeEventListener('dragenter', filesComing, true);
    };
  }
}

export const slotDrags = new SlotDragStore();

/** Whether the screen point lies over an element (or inside one) marked `data-view-drop="<view>"`. */
export function overViewDrop(doc: Pick<Document, 'elementFromPoint'>, x: number, y: number, view: string): boolean {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return false;
  const hit = doc.elementFromPoint(x, y);
  const area = hit?.closest('[data-view-drop]');
  return area?.getAttribute('data-view-drop') === view;
}
