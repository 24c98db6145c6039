// The top of every mixer strip (the session view's columns and the mixer): a grip that drags the
// strip to another place, onto a bus (routing) or a group; the strip menu with the same moves;
// and the insert list, whose effects drag within the strip, to another strip (move, or copy with
// Ctrl or Alt) or onto the bin, and open with a double-click. Also how a strip element takes
// drops of effect slots, strips and browser items.

import { useEffect, useRef, useState, useSyncExternalStore, type DragEvent, type ReactNode } from 'react';
import { carriesTrackItem, decodeDrop, DRAG, heldPayloads, MAX_PAYLOAD, runDrop, type DropTarget } from '../browser/drag';
import type { Operation, OperationClient } from '../document/client';
import type { Song } from '../document/types';
import type { ArrangementReply, ChainRef as DeclaredChain, EffectInfo, EffectSpec } from '../generated/commands';
import { buses as busList, laneOrder, routing as routingOf, routingToSend, storedLanes, type Lane } from '../mirror/lanes';
import type { ArrangementMirror, MirrorState } from '../mirror/mirror';
import { projectTracks } from '../mirror/strips';
import { isRecord } from '../settings/store';
import { errorText, type Shell } from '../shell/client';
import { useDismiss } from '../controls/dismiss';
import { useWindowStore } from '../document/hooks';
import type { WindowStore } from '../document/store';

export const SLOT_TYPE = 'text/ortle-slot';
export const STRIP_TYPE = DRAG.strip;
export const BUSY_CHANGE = 'Tunvale is busy with another change: try again in a moment.';
export const ONLY_TRACKS = 'Only tracks go in a group.';
const MENU_ROOM = 220;

export type ChainRef = { kind: 'master' } | { kind: 'tab'; id: string; index: number } | { kind: 'audio' | 'midi' | 'bus'; id: string };

export interface MixStrip {
  kind: 'tab' | 'audio' | 'midi' | 'bus' | 'master';
  id: string;
  name: string;
  /** A tab strip's track index. */
  index?: number;
}

/** The chain reference as the back end reads it. */
export function chainArg(chain: ChainRef): DeclaredChain {
  return chain.kind === 'master' ? { kind: 'master' } : { kind: chain.kind, id: chain.id };
}

export function sameChain(a: ChainRef, b: ChainRef): boolean {
  return a.kind === b.kind && (a.kind === 'master' || (a as { id: string }).id === (b as { id: string }).id);
}

export function chainOf(strip: MixStrip): ChainRef {
  if (strip.kind === 'master') return { kind: 'master' };
  if (strip.kind === 'tab') return { kind: 'tab', id: strip.id, index: strip.index ?? 0 };
  return { kind: strip.kind, id: strip.id };
}

/** A chain's effects: a tab track's from the project's set-up, the master's, or the track's or bus's own. */
export function chainEffects(song: Pick<Song, 'tracks'>, mirror: Pick<MirrorState, 'arrangement' | 'project'>, chain: ChainRef): EffectSpec[] {
  const a = mirror.arrangement;
  switch (chain.kind) {
    case 'master':
      return a?.master?.effects ?? [];
    case 'tab':
      return projectTracks(song, mirror.project)?.[chain.index]?.effects ?? [];
    case 'audio':
      return a?.audioTracks?.find((t) => t.id === chain.id)?.effects ?? [];
    case 'midi':
      return a?.midiTracks?.find((t) => t.id === chain.id)?.effects ?? [];
    case 'bus':
      return a?.buses?.find((t) => t.id === chain.id)?.effects ?? [];
  }
}

// Effect names ----------------------------------------------------------------------------------

/** The built-in catalogue's names by kind, from the window's catalogue; a failed read is tried again next time. */
export class EffectNames {
  private names: Map<string, string> | null = null;
  private asking: Promise<void> | null = null;
  private readonly listeners = new Set<() => void>();
  version = 0;

  constructor(private readonly readCatalog: () => Promise<ReadonlyArray<Pick<EffectInfo, 'kind' | 'name'>>>) {}

  load(): Promise<void> {
    if (this.names || this.asking) return this.asking ?? Promise.resolve();
    this.asking = this.readCatalog().then(
      (reply) => {
        this.names = new Map(reply.map((c) => [c.kind, c.name]));
        this.asking = null;
        this.version++;
        for (const l of [...this.listeners]) l();
      },
      () => {
        this.asking = null;
      },
    );
    return this.asking;
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  /** Its own name, else its plug-in's, else its kind's in the catalogue, else the kind. */
  nameOf(effect: EffectSpec): string {
    const own = effect.name;
    if (own) return own;
    const plugin = effect.plugin?.name;
    if (plugin) return plugin;
    const kind = effect.kind ?? '';
    return this.names?.get(kind) ?? kind;
  }
}

const nameCaches = new WeakMap<object, EffectNames>();
export function effectNames(store: Pick<WindowStore, 'catalogue'>): EffectNames {
  let found = nameCaches.get(store);
  if (!found) {
    found = new EffectNames(() => store.catalogue('effect_catalog'));
    nameCaches.set(store, found);
  }
  return found;
}

// Drag state ----------------------------------------------------------------------------------------

export type StripDragState = { kind: 'slot' } | { kind: 'strip' } | null;

/** The window's strip drag in progress: the bin shows while a slot is dragged. */
export class StripDrags {
  state: StripDragState = null;
  private readonly listeners = new Set<() => void>();
  set(state: StripDragState): void {
    if (state?.kind === this.state?.kind) return;
    this.state = state;
    for (const l of [...this.listeners]) l();
  }
  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
}
export const stripDrags = new StripDrags();

// Arithmetic ------------------------------------------------------------------------------------------

/** The insert index: how many slots have their vertical middle above the pointer. */
export function insertIndex(slots: ReadonlyArray<{ top: number; height: number }>, y: number): number {
  return slots.filter((r) => r.top + r.height / 2 < y).length;
}

/** The `transfer_effect` arguments for a slot dropped at an index; null when it changes nothing. */
export function slotTransfer(from: ChainRef, slot: number, to: ChainRef, at: number, copy: boolean): Operation<'transfer_effect'>['args'] | null {
  let index = at;
  if (!copy && sameChain(from, to)) {
    if (at === slot || at === slot + 1) return null;
    if (at > slot) index = at - 1;
  }
  return { from: chainArg(from), slot, to: chainArg(to), at: index, copy };
}

const isTrack = (s: Pick<MixStrip, 'kind'>) => s.kind === 'tab' || s.kind === 'audio' || s.kind === 'midi';

/**
 * The new lane list when a strip is dropped next to another (after it in the right half): track
 * strips reorder the lanes, bus strips the buses; null when nothing changes.
 */
export function reorderedLanes(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null, dragged: MixStrip, target: MixStrip, after: boolean): Lane[] | null {
  if (dragged.kind === 'master' || target.kind === 'master' || isTrack(dragged) !== isTrack(target) || (dragged.kind === target.kind && dragged.id === target.id)) return null;
  const tracks = laneOrder(song, arrangement).filter((l) => l.type !== 'bus');
  const busIds = busList({ arrangement }).map((b) => b.id ?? '');
  const key = (s: MixStrip) => `${s.kind}:${s.id}`;
  const move = <T,>(list: T[], keyOf: (x: T) => string): T[] | null => {
    const from = list.findIndex((x) => keyOf(x) === key(dragged));
    if (from < 0) return null;
    const rest = list.filter((_, i) => i !== from);
    const at = rest.findIndex((x) => keyOf(x) === key(target));
    if (at < 0) return null;
    rest.splice(after ? at + 1 : at, 0, list[from]!);
    return rest;
  };
  let nextTracks: Lane[] = tracks;
  let nextBuses: string[] = busIds;
  if (isTrack(dragged)) {
    const moved = move(tracks, (l) => `${l.type}:${l.id}`);
    if (!moved) return null;
    nextTracks = moved;
  } else {
    const moved = move(busIds, (id) => `bus:${id}`);
    if (!moved) return null;
    nextBuses = moved;
  }
  const sameTracks = nextTracks.every((l, i) => l.type === tracks[i]!.type && l.id === tracks[i]!.id);
  const sameBuses = nextBuses.every((id, i) => id === busIds[i]);
  if (sameTracks && sameBuses) return null;
  const others = storedLanes(arrangement).filter((l) => l.type === 'bus' && !nextBuses.includes(l.id));
  return [...nextTracks, ...nextBuses.map((id) => ({ type: 'bus' as const, id })), ...others];
}

/** A strip's change: one document command, a refusal's sentence, or nothing to do. */
export type StripCommand = Operation<'update_bus' | 'set_routing' | 'update_track_group' | 'transfer_effect' | 'set_lanes'> | { refusal: string } | null;

/** Routing a strip to a bus: a bus's output, a send to a return bus, or a track's output. */
export function routeToBus(mirror: Pick<MirrorState, 'arrangement'>, strip: MixStrip, busId: string): StripCommand {
  const bus = mirror.arrangement?.buses?.find((b) => b.id === busId);
  if (strip.kind === 'master' || !bus) return null;
  if (strip.kind === 'bus') return strip.id === busId ? null : { name: 'update_bus', args: { id: strip.id, patch: { output: busId } } };
  const current = routingOf(mirror, strip.id);
  if (bus.kind === 'return') {
    if (current.sends.some((s) => s.bus === busId)) return { refusal: `${strip.name} already sends to ${bus.name ?? ''}.` };
    return { name: 'set_routing', args: { track: strip.id, routing: routingToSend({ output: current.output, sends: [...current.sends, { bus: busId, levelDb: -6, preFader: false, mute: false }] }) } };
  }
  if (current.output === busId) return null;
  return { name: 'set_routing', args: { track: strip.id, routing: routingToSend({ output: busId, sends: current.sends }) } };
}

/** Adding a strip to a group. */
export function addToGroup(mirror: Pick<MirrorState, 'arrangement'>, strip: MixStrip, groupId: string): StripCommand {
  if (!isTrack(strip)) return { refusal: ONLY_TRACKS };
  const group = mirror.arrangement?.groups?.find((g) => g.id === groupId);
  if (!group) return null;
  const members = group.members ?? [];
  if (members.includes(strip.id)) return null;
  return { name: 'update_track_group', args: { id: groupId, patch: { members: [...members, strip.id] } } };
}

// Running changes --------------------------------------------------------------------------------------

export interface StripContext {
  song: Song;
  shell: Pick<Shell, 'command'>;
  client: OperationClient & { readonly changingDocument: boolean };
  mirror: Pick<ArrangementMirror, 'snapshot' | 'refreshAndAnnounce'>;
  onError(text: string): void;
  /** Opens the tab devices view (for a tab track's effect). */
  openTabDevices?(index: number): void;
  /** Makes a strip's lane the selected lane. */
  selectLane?(strip: MixStrip): void;
  drags?: StripDrags;
}

/** Runs a change through the document client and refreshes the mirror; the busy sentence while the document changes. */
export async function runChange(ctx: StripContext, cmd: StripCommand): Promise<void> {
  if (!cmd) return;
  if ('refusal' in cmd) {
    ctx.onError(cmd.refusal);
    return;
  }
  if (ctx.client.changingDocument) {
    ctx.onError(BUSY_CHANGE);
    return;
  }
  try {
    await ctx.client.command(cmd);
  } catch (f) {
    ctx.onError(errorText(f));
  }
}

/** The slot and strip payloads of a drop, each ignored past the payload limit. */
export function stripPayloads(transfer: Pick<DataTransfer, 'getData'>): (type: string) => string {
  const held = new Map<string, string>();
  for (const type of [SLOT_TYPE, STRIP_TYPE]) {
    try {
      const text = transfer.getData(type);
      if (text.length <= MAX_PAYLOAD) held.set(type, text);
    } catch {
      // A type the drop does not carry.
    }
  }
  return (type) => held.get(type) ?? '';
}

/** A drag payload's object: text another view (or another program) put on the drop, so open JSON each reader checks member by member. */
function readJsonType(read: (type: string) => string, type: string): Record<string, unknown> | null {
  try {
    const v = JSON.parse(read(type)) as unknown;
    return isRecord(v) ? v : null;
  } catch {
    return null;
  }
}

function readChain(v: unknown): ChainRef | null {
  if (!isRecord(v)) return null;
  if (v.kind === 'master') return { kind: 'master' };
  if (typeof v.id !== 'string') return null;
  if (v.kind === 'tab') return { kind: 'tab', id: v.id, index: typeof v.index === 'number' ? v.index : 0 };
  if (v.kind === 'audio' || v.kind === 'midi' || v.kind === 'bus') return { kind: v.kind, id: v.id };
  return null;
}

export function readSlotDrag(read: (type: string) => string): { chain: ChainRef; slot: number } | null {
  const v = readJsonType(read, SLOT_TYPE);
  const chain = readChain(v?.chain);
  return chain && typeof v!.slot === 'number' && Number.isInteger(v!.slot) && v!.slot >= 0 ? { chain, slot: v!.slot } : null;
}

export function readStripDrag(read: (type: string) => string): MixStrip | null {
  const v = readJsonType(read, STRIP_TYPE);
  if (!v || typeof v.id !== 'string' || typeof v.name !== 'string') return null;
  const kind = v.kind;
  if (kind !== 'tab' && kind !== 'audio' && kind !== 'midi' && kind !== 'bus') return null;
  return { kind, id: v.id, name: v.name, index: typeof v.index === 'number' ? v.index : undefined };
}

// Drop handlers -----------------------------------------------------------------------------------------

const copyHeld = (e: { ctrlKey: boolean; altKey: boolean }) => e.ctrlKey || e.altKey;

/** The drop handlers of an element standing for a strip (holding its `mix-slots` list). */
export function useStripDrop(ctx: StripContext, strip: MixStrip, chain: ChainRef | null, target: (() => DropTarget) | null) {
  const store = useWindowStore();
  const [over, setOver] = useState(false);
  const accepts = (types: readonly string[]) => (target !== null && carriesTrackItem(types)) || (chain !== null && types.includes(SLOT_TYPE)) || types.includes(STRIP_TYPE);
  const onDragOver = (e: DragEvent<HTMLElement>) => {
    const types = [...e.dataTransfer.types];
    if (!accepts(types)) return;
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = types.includes(SLOT_TYPE) && !copyHeld(e) ? 'move' : 'copy';
    if (!over) setOver(true);
  };
  const onDragLeave = () => setOver(false);
  const onDrop = (e: DragEvent<HTMLElement>) => {
    const types = [...e.dataTransfer.types];
    if (!accepts(types)) return;
    e.preventDefault();
    e.stopPropagation();
    setOver(false);
    ctx.drags?.set(null);
    const el = e.currentTarget;
    const rects = [...el.querySelectorAll<HTMLElement>('.mix-slots .mix-slot:not(.empty)')].map((s) => s.getBoundingClientRect());
    const at = insertIndex(rects, e.clientY);
    const own = stripPayloads(e.dataTransfer);
    const slot = chain ? readSlotDrag(own) : null;
    if (slot && chain) {
      void runChange(ctx, (() => {
        const args = slotTransfer(slot.chain, slot.slot, chain, at, copyHeld(e));
        return args ? { name: 'transfer_effect' as const, args } : null;
      })());
      return;
    }
    const dragged = readStripDrag(own);
    if (dragged) {
      const routeBus = (e.target as Element).closest?.('[data-route-bus]')?.getAttribute('data-route-bus');
      if (routeBus && strip.kind === 'bus') {
        void runChange(ctx, routeToBus(ctx.mirror.snapshot(), dragged, routeBus));
        return;
      }
      const r = el.getBoundingClientRect();
      const lanes = reorderedLanes(ctx.song, ctx.mirror.snapshot().arrangement, dragged, strip, e.clientX > r.left + r.width / 2);
      void runChange(ctx, lanes ? { name: 'set_lanes', args: { lanes } } : null);
      return;
    }
    if (target) void dropBrowserItem(ctx, store, target, heldPayloads(e.dataTransfer), at);
  };
  return { over, handlers: { onDragOver, onDragLeave, onDrop } };
}

async function dropBrowserItem(ctx: StripContext, store: Pick<WindowStore, 'catalogue'>, target: () => DropTarget, read: (type: string) => string, at: number): Promise<void> {
  if (ctx.client.changingDocument) {
    ctx.onError(BUSY_CHANGE);
    return;
  }
  let kinds = new Set<string>();
  let names = new Map<string, string>();
  try {
    const catalog = await store.catalogue('effect_catalog');
    kinds = new Set(catalog.map((c) => c.kind));
    names = new Map(catalog.map((c) => [c.kind, c.name]));
  } catch {
    // Without the catalogue no built-in effect is known.
  }
  const item = decodeDrop(read, (k) => kinds.has(k), (k) => names.get(k) ?? k);
  if (!item) return;
  try {
    await runDrop(item, target(), item.type === 'effect' ? at : null, { pluginList: () => store.catalogue('plugin_list'), send: (step) => ctx.client.command(step) });
  } catch (f) {
    ctx.onError(errorText(f));
  }
}

/** The bin: shown only while an effect slot is dragged; a drop there removes the effect. */
export function MixerBin(props: { ctx: StripContext }) {
  const drags = props.ctx.drags ?? stripDrags;
  const state = useSyncExternalStore(
    (l) => drags.subscribe(l),
    () => drags.state,
  );
  const [over, setOver] = useState(false);
  if (state?.kind !== 'slot') return null;
  return (
    <div
      className={`mixer-bin${over ? ' drop-target' : ''}`}
      aria-label="Drop here to remove the effect"
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(SLOT_TYPE)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        if (!e.dataTransfer.types.includes(SLOT_TYPE)) return;
        e.preventDefault();
        setOver(false);
        drags.set(null);
        const slot = readSlotDrag(stripPayloads(e.dataTransfer));
        if (slot) void runChange(props.ctx, { name: 'transfer_effect', args: { from: chainArg(slot.chain), slot: slot.slot, to: null, at: null, copy: false } });
      }}
    >
      Bin: drop here to remove
    </div>
  );
}

// The strip top -------------------------------------------------------------------------------------------

function useMenu() {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  useDismiss(at !== null, box, () => setAt(null));
  const open = (el: Element) => {
    const r = el.getBoundingClientRect();
    const width = typeof window === 'undefined' ? Infinity : window.innerWidth;
    setAt(at ? null : { x: Math.max(0, Math.min(r.left, width - MENU_ROOM)), y: r.bottom + 2 });
  };
  return { at, box, open, close: () => setAt(null) };
}

interface Item {
  label: string;
  disabled?: boolean;
  run(): void;
}

function Menu(props: { label: string; at: { x: number; y: number }; items: Item[]; box: React.RefObject<HTMLDivElement | null>; close(): void; className: string }) {
  return (
    <div ref={props.box} className={`menu ${props.className}`} role="menu" aria-label={props.label} style={{ position: 'fixed', left: `${props.at.x}px`, top: `${props.at.y}px` }}>
      {props.items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="menu-item"
          disabled={item.disabled}
          onClick={() => {
            props.close();
            item.run();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

/** Where the strip moves: before the previous or after the next strip of the same group; null when nothing changes. */
function neighbour(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null, strip: MixStrip, step: -1 | 1): { target: MixStrip; after: boolean } | null {
  const list: MixStrip[] = isTrack(strip)
    ? laneOrder(song, arrangement)
        .filter((l) => l.type !== 'bus')
        .map((l) => ({ kind: l.type as MixStrip['kind'], id: l.id, name: l.id }))
    : busList({ arrangement }).map((b) => ({ kind: 'bus', id: b.id ?? '', name: b.name ?? '' }));
  const i = list.findIndex((s) => s.kind === strip.kind && s.id === strip.id);
  const other = list[i + step];
  return i < 0 || !other ? null : { target: other, after: step > 0 };
}

export interface StripToolsProps {
  ctx: StripContext;
  strip: MixStrip;
  chain: ChainRef | null;
  /** Every chain an effect can move or be copied to, with its label. */
  choices: ReadonlyArray<{ chain: ChainRef; label: string }>;
  disabled?: boolean;
}

export function MixStripTools(props: StripToolsProps) {
  const { ctx, strip } = props;
  const menu = useMenu();
  const drags = ctx.drags ?? stripDrags;
  const snapshot = ctx.mirror.snapshot();
  const arrangement = snapshot.arrangement;
  const master = strip.kind === 'master';
  const items = (): Item[] => {
    const out: Item[] = [];
    for (const [label, step] of [
      ['Move left', -1],
      ['Move right', 1],
    ] as const) {
      const n = neighbour(ctx.song, arrangement, strip, step);
      const lanes = n ? reorderedLanes(ctx.song, arrangement, strip, n.target, n.after) : null;
      out.push({ label, disabled: !lanes, run: () => void runChange(ctx, lanes ? { name: 'set_lanes', args: { lanes } } : null) });
    }
    for (const b of busList(snapshot)) {
      const id = b.id ?? '';
      if (strip.kind === 'bus' && strip.id === id) continue;
      const label = b.kind === 'return' && strip.kind !== 'bus' ? `Send to ${b.name ?? ''}` : `Output to ${b.name ?? ''}`;
      out.push({ label, run: () => void runChange(ctx, routeToBus(ctx.mirror.snapshot(), strip, id)) });
    }
    if (isTrack(strip)) {
      for (const g of arrangement?.groups ?? []) {
        if ((g.members ?? []).includes(strip.id)) continue;
        out.push({ label: `Add to group ${g.name ?? ''}`, run: () => void runChange(ctx, addToGroup(ctx.mirror.snapshot(), strip, g.id ?? '')) });
      }
    }
    return out;
  };
  return (
    <div className="mix-strip-tools">
      <div className="mix-strip-top">
        {!master ? (
          <span
            className="strip-grip"
            draggable={!props.disabled}
            role="img"
            aria-label={`Drag ${strip.name}`}
            title="Drag sideways to move this track; onto a bus's name to route it there; onto a group to add it"
            onDragStart={(e) => {
              e.dataTransfer.setData(STRIP_TYPE, JSON.stringify(strip));
              e.dataTransfer.effectAllowed = 'move';
              drags.set({ kind: 'strip' });
            }}
            onDragEnd={() => drags.set(null)}
          >
            ⠿
          </span>
        ) : null}
        {!master ? (
          <button type="button" className="mix-menu-button" aria-label={`${strip.name} strip menu`} aria-haspopup="menu" aria-expanded={menu.at !== null} disabled={props.disabled} onClick={(e) => menu.open(e.currentTarget)}>
            ⋯
          </button>
        ) : null}
        {menu.at ? <Menu className="mix-menu" label={`${strip.name} strip menu`} at={menu.at} items={items()} box={menu.box} close={menu.close} /> : null}
      </div>
      {props.chain ? <InsertList {...props} chain={props.chain} /> : null}
    </div>
  );
}

function InsertList(props: StripToolsProps & { chain: ChainRef }) {
  const { ctx, strip, chain } = props;
  const store = useWindowStore();
  const names = effectNames(store);
  useSyncExternalStore(
    (l) => names.subscribe(l),
    () => names.version,
  );
  useEffect(() => void names.load(), [names]);
  const drags = ctx.drags ?? stripDrags;
  const effects = chainEffects(ctx.song, ctx.mirror.snapshot(), chain);
  if (effects.length === 0) {
    return (
      <ul className="mix-slots" aria-label={`${strip.name} inserts`}>
        <li className="mix-slot empty">Drop effects here</li>
      </ul>
    );
  }
  const open = (effect: EffectSpec, slot: number) => {
    const key = effect.plugin?.state;
    if (effect.kind === 'plugin' && typeof key === 'string' && key !== '') {
      ctx.shell.command('open_plugin_editor', { key }).catch((f: unknown) => ctx.onError(errorText(f)));
    } else if (chain.kind === 'tab') ctx.openTabDevices?.(chain.index);
    else ctx.selectLane?.(strip);
    void slot;
  };
  return (
    <ul className="mix-slots" aria-label={`${strip.name} inserts`}>
      {effects.map((effect, slot) => {
        const name = names.nameOf(effect);
        const bypassed = effect.bypass === true;
        return (
          <li
            key={`${slot}-${effect.id ?? ''}`}
            className={`mix-slot${bypassed ? ' bypassed' : ''}`}
            data-mix-slot={slot}
            draggable={!props.disabled}
            title={`${name}: drag to move (Ctrl or Alt: copy), onto the bin to remove; double-click to open`}
            onDragStart={(e) => {
              e.dataTransfer.setData(SLOT_TYPE, JSON.stringify({ chain, slot }));
              e.dataTransfer.setData('text/plain', name);
              e.dataTransfer.effectAllowed = 'copyMove';
              drags.set({ kind: 'slot' });
            }}
            onDragEnd={() => drags.set(null)}
            onDoubleClick={() => open(effect, slot)}
          >
            <span className={`mix-slot-dot${bypassed ? '' : ' on'}`} role="img" aria-label={bypassed ? 'bypassed' : 'on'} />
            <span className="mix-slot-name">{name}</span>
            <SlotMenu {...props} name={name} slot={slot} count={effects.length} onOpen={() => open(effect, slot)} />
          </li>
        );
      })}
    </ul>
  );
}

function SlotMenu(props: StripToolsProps & { chain: ChainRef; name: string; slot: number; count: number; onOpen(): void }): ReactNode {
  const { ctx, chain, slot } = props;
  const menu = useMenu();
  const transfer = (to: ChainRef | null, at: number | null, copy: boolean) => void runChange(ctx, { name: 'transfer_effect', args: { from: chainArg(chain), slot, to: to ? chainArg(to) : null, at, copy } });
  const items = (): Item[] => {
    const out: Item[] = [{ label: 'Open', run: props.onOpen }];
    if (slot > 0) out.push({ label: 'Move earlier', run: () => transfer(chain, slot - 1, false) });
    if (slot < props.count - 1) out.push({ label: 'Move later', run: () => transfer(chain, slot + 1, false) });
    for (const c of props.choices) if (!sameChain(c.chain, chain)) out.push({ label: `Move to ${c.label}`, run: () => transfer(c.chain, null, false) });
    for (const c of props.choices) out.push({ label: sameChain(c.chain, chain) ? `${props.strip.name} (again)` : `Copy to ${c.label}`, run: () => transfer(c.chain, null, true) });
    out.push({ label: 'Remove', run: () => transfer(null, null, false) });
    return out;
  };
  return (
    <>
      <button type="button" className="mix-slot-menu" aria-label={`${props.name} on ${props.strip.name}`} aria-haspopup="menu" disabled={props.disabled} onClick={(e) => menu.open(e.currentTarget)}>
        ▾
      </button>
      {menu.at ? <Menu className="mix-slot-menu-list" label={`${props.name} on ${props.strip.name}`} at={menu.at} items={items()} box={menu.box} close={menu.close} /> : null}
    </>
  );
}

/** Every chain effects can go to: tab tracks ("Track <n>"), audio and MIDI tracks in lane order, the buses, the master. */
export function chainChoices(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null): Array<{ chain: ChainRef; label: string }> {
  const out: Array<{ chain: ChainRef; label: string }> = [];
  const audio = arrangement?.audioTracks ?? [];
  const midi = arrangement?.midiTracks ?? [];
  let tab = 0;
  for (const lane of laneOrder(song, arrangement)) {
    if (lane.type === 'tab') {
      out.push({ chain: { kind: 'tab', id: lane.id, index: tab }, label: `Track ${tab + 1}` });
      tab++;
    } else if (lane.type === 'audio') out.push({ chain: { kind: 'audio', id: lane.id }, label: audio.find((t) => t.id === lane.id)?.name ?? '' });
    else if (lane.type === 'midi') out.push({ chain: { kind: 'midi', id: lane.id }, label: midi.find((t) => t.id === lane.id)?.name ?? '' });
  }
  for (const b of busList({ arrangement })) out.push({ chain: { kind: 'bus', id: b.id ?? '' }, label: b.name ?? '' });
  out.push({ chain: { kind: 'master' }, label: 'Master' });
  return out;
}
