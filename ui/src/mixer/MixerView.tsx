// The mixer: one strip per track in row order, the bus strips over the group strips, the master
// strip, the master loudness and the master effects, side by side in one scrolling row. Every
// change is a back-end command; the strips show what the mirror last read (a fader shows its own
// value only while it is held) and the mirror is read again after each change.

import { fixedText } from '../shell/numbers';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { ArmButton, InputButton, MuteSolo, TrackSends, type HeaderContext } from '../arrangement/headers/controls';
import { AutomationFader, type FaderRecorder } from '../automation/fader';
import { rowTargets, type Target } from '../automation/targets';
import { CommitSlider } from '../controls/Slider';
import { MasterLoudness } from '../devices/panels/Panels';
import { operation, type DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { dbText, midiVolumeText, panText } from '../mirror/format';
import { buses as busList } from '../mirror/lanes';
import { numberOf, type ArrangementMirror, type MirrorState } from '../mirror/mirror';
import { strips as stripsOf, type Strip } from '../mirror/strips';
import { useWindowed } from '../controls/windowing';
import { errorText, type Shell } from '../shell/client';
import type { ArgsOf, AudioMix, CommandName, GroupPatch, MixArgs, ProjectBus, TrackGroup } from '../generated/commands';
import type { TransportStore } from '../transport/store';
import { commandOf } from '../shell/commands';
import { MasterEffects } from './MasterEffects';
import {
  busMix,
  busOutputChoices,
  busSources,
  effectsToggleText,
  groupCandidates,
  groupGainToSend,
  groupOf,
  membersWithout,
  nameToCommit,
  newGroup,
  NO_BUSES,
  NO_GROUPS,
  NOTHING_HERE,
  tabStripName,
  trackGroups,
} from './mixer';
import { chainArg, chainChoices, chainOf, MixerBin, MixStripTools, readSlotDrag, readStripDrag, runChange, SLOT_TYPE, STRIP_TYPE, stripPayloads, useStripDrop, ONLY_TRACKS, type MixStrip, type StripContext } from './stripTools';

export type PaneRun = (operation: (client: Pick<DocumentClient, 'command' | 'document' | 'changingDocument' | 'refreshStatus'>) => Promise<unknown>) => Promise<boolean>;

/** What the mixer and routing panes take from their host. */
export interface PaneProps {
  song: Song;
  shell: Shell;
  client: DocumentClient;
  mirror: ArrangementMirror;
  mirrorState: MirrorState;
  /** The pane's change runner. */
  run: PaneRun;
  /** A pane command runs. */
  busy: boolean;
  onError(text: string): void;
  keys?: KeyStore;
}

export interface MixerViewProps extends PaneProps {
  transport: TransportStore;
  recorder?: FaderRecorder | null;
  /** The main window's current tab track. */
  currentTrack: number;
  selectTrack(index: number): void;
  selectLane?(kind: 'audio' | 'midi', id: string): void;
  header: HeaderContext;
  tools: StripContext;
  /** The chain view of a bus, shown below the row while its "Effects…" toggle is on. */
  busChain?(bus: string, run: PaneRun, busy: boolean): ReactNode;
}

type MeterSlot = { kind: 'tracks' | 'audio' | 'buses'; index: number } | { kind: 'master' };

/** The lowest level a strip meter draws; below it the bar is empty. */
export const METER_FLOOR_DB = -60;

/** How much of a strip meter a peak (0…1) fills: its level in dB from the floor to 0 dB, 0 in silence. */
export function meterFill(peak: number): number {
  if (!Number.isFinite(peak) || peak <= 0) return 0;
  const db = 20 * Math.log10(peak);
  return Math.min(1, Math.max(0, (db - METER_FLOOR_DB) / -METER_FLOOR_DB));
}

/** A peak's reading for screen readers: "−12.5 dB", or "−∞ dB" below the floor. */
export function meterText(peak: number): string {
  if (!Number.isFinite(peak) || peak <= 0 || 20 * Math.log10(peak) < METER_FLOOR_DB) return '−∞ dB';
  return `${fixedText(20 * Math.log10(peak))} dB`;
}

/**
 * A peak meter that follows only its own pair, writing its level straight into the element: the
 * peak (0…1) as the meter's value, drawn on a dB scale in the theme's meter colours, dark and
 * empty in silence.
 */
function Meter(props: { transport: TransportStore; slot: MeterSlot | null; label: string }) {
  const el = useRef<HTMLDivElement | null>(null);
  const { transport, slot } = props;
  const key = slot ? `${slot.kind}:${'index' in slot ? slot.index : ''}` : '';
  useEffect(() => {
    const meter = el.current;
    if (!meter || !slot) return;
    let last = -1;
    const show = () => {
      const levels = transport.position?.levels;
      const pair = slot.kind === 'master' ? levels?.master : levels?.[slot.kind]?.[slot.index];
      const v = pair ? Math.max(pair[0], pair[1]) : 0;
      if (v === last) return;
      last = v;
      meter.setAttribute('aria-valuenow', String(v));
      meter.setAttribute('aria-valuetext', meterText(v));
      meter.style.setProperty('--level', String(meterFill(v)));
    };
    show();
    return transport.subscribe('position', show);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [transport, key]);
  return (
    <div ref={el} className="strip-meter" role="meter" aria-valuemin={0} aria-valuemax={1} aria-valuenow={0} aria-valuetext="−∞ dB" aria-label={props.label}>
      <span className="strip-meter-fill" />
    </div>
  );
}

function Fader(props: { recorder?: FaderRecorder | null; target: Target | null; label: string; value: number; min: number; max: number; step: number; reset: number; disabled?: boolean; title?: string; commit(v: number): void }) {
  const { recorder, target, ...rest } = props;
  return recorder ? <AutomationFader {...rest} recorder={recorder} target={target} /> : <CommitSlider {...rest} />;
}

/** Edits a name in place: Enter leaves, Escape restores, leaving commits a trimmed changed name. */
function NameField(props: { label: string; value: string; disabled?: boolean; commit(name: string): void }) {
  const [text, setText] = useState<string | null>(null);
  return (
    <input
      className="strip-name-field"
      aria-label={props.label}
      value={text ?? props.value}
      disabled={props.disabled}
      onChange={(e) => setText(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          setText(props.value);
          const input = e.currentTarget;
          setTimeout(() => input.blur(), 0);
        }
      }}
      onBlur={() => {
        const name = text === null ? null : nameToCommit(text, props.value);
        setText(null);
        if (name !== null) props.commit(name);
      }}
    />
  );
}

/** Up to this many track strips are drawn whole; a strip's width (and the gap) before one is measured; how far past the view strips are drawn. */
const DRAWN_WHOLE = 24;
const STRIP_PX = 180;
const MARGIN_PX = 800;

export function MixerView(props: MixerViewProps) {
  const { song, mirrorState, tools: stripCtx } = props;
  const all = stripsOf(song, mirrorState);
  // Dozens of tracks: only the strips in view across (and a margin) are drawn.
  const row = useRef<HTMLDivElement | null>(null);
  const win = useWindowed(row, { count: all.length, keyOf: (i) => `${all[i]!.kind}:${all[i]!.id}`, drawnWhole: DRAWN_WHOLE, estimate: STRIP_PX, margin: MARGIN_PX, axis: 'x' });
  const disabled = props.client.changingDocument;
  const choices = chainChoices(song, mirrorState.arrangement);
  const mixBuses = busList(mirrorState);
  const fullBuses = mirrorState.arrangement?.buses ?? [];
  // One bus's chain view at a time; it closes when that bus is gone.
  const [chainOpen, setChainOpen] = useState<string | null>(null);
  const chainBus = chainOpen !== null && props.busChain && mixBuses.some((b) => (b.id ?? '') === chainOpen) ? chainOpen : null;

  return (
    <div
      className="mixer-view"
      aria-label="Mixer"
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(SLOT_TYPE)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
      }}
      onDrop={(e) => {
        // A chip let go outside every strip leaves its chain.
        if (!e.dataTransfer.types.includes(SLOT_TYPE)) return;
        e.preventDefault();
        stripCtx.drags?.set(null);
        const slot = readSlotDrag(stripPayloads(e.dataTransfer));
        if (slot) void runChange(stripCtx, { name: 'transfer_effect', args: { from: chainArg(slot.chain), slot: slot.slot, to: null, at: null, copy: false } });
      }}
    >
      <div className="mixer-strips" ref={row}>
        <MixerBin ctx={stripCtx} />
        {win.before ? <div key="window-before" className="mixer-skipped-strips" {...win.before} /> : null}
        {all.slice(win.first, win.past).map((s, k) =>
          s.kind === 'tab' ? (
            <TabStrip key={`tab:${s.id}`} {...props} strip={s} all={all} choices={choices} disabled={disabled} windowIndex={win.first + k} />
          ) : (
            <ArrangeStrip key={`${s.kind}:${s.id}`} {...props} strip={s} all={all} choices={choices} disabled={disabled} windowIndex={win.first + k} />
          ),
        )}
        {win.after ? <div key="window-after" className="mixer-skipped-strips" {...win.after} /> : null}
        {/* The buses and the groups share a column, so that the row stays short enough for a
            small window to show them whole beside the track strips. */}
        <div className="mixer-side-panels">
          <BusStrips {...props} all={all} choices={choices} disabled={disabled} fullBuses={fullBuses} mixBuses={mixBuses} chainOpen={chainBus} setChainOpen={setChainOpen} />
          <GroupStrips {...props} disabled={disabled} />
        </div>
        <section className="mixer-strip master-strip" data-strip="master" aria-label="Master strip">
          <span className="strip-eyebrow">MASTER</span>
          <MixStripTools ctx={stripCtx} strip={{ kind: 'master', id: 'master', name: 'Master' }} chain={{ kind: 'master' }} choices={choices} disabled={disabled} />
          <Meter transport={props.transport} slot={{ kind: 'master' }} label="Master peak" />
        </section>
        <LiveLoudness transport={props.transport} shell={props.shell} />
      </div>
      {chainBus !== null && props.busChain ? (
        <div className="bus-chain" key={chainBus}>
          {props.busChain(chainBus, props.run, props.busy)}
        </div>
      ) : null}
      <MasterEffects shell={props.shell} client={props.client} song={song} mirror={props.mirror} transport={props.transport} keys={props.keys} onError={props.onError} />
    </div>
  );
}

/** The master loudness, re-rendered only when the measurement's figures change. */
function LiveLoudness(props: { transport: TransportStore; shell: Shell }) {
  const text = useSyncExternalStore(
    (l) => props.transport.subscribe('position', l),
    () => JSON.stringify(props.transport.position?.loudness ?? null),
  );
  const loudness = useMemo(() => JSON.parse(text) as Record<string, unknown> | null, [text]);
  return <MasterLoudness loudness={loudness} invoke={commandOf(props.shell)} />;
}

interface StripProps extends MixerViewProps {
  strip: Strip;
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  disabled: boolean;
  /** The strip's place among the track strips, for drawing only those in view. */
  windowIndex: number;
}

function mixStripOf(s: Strip): MixStrip {
  return { kind: s.kind, id: s.id, name: s.name, index: s.index };
}

function TabStrip(p: StripProps) {
  const { strip: s, song, mirrorState } = p;
  const hasId = typeof (song.tracks[s.index] as { id?: unknown } | undefined)?.id === 'string';
  const group = hasId ? groupOf(mirrorState.arrangement, s.id) : null;
  const [volume, pan] = rowTargets(song, mirrorState, s.id);
  const ms = mixStripOf(s);
  const drop = useStripDrop(p.tools, ms, chainOf(ms), null);
  const send = (patch: { volume?: number; pan?: number; mute?: boolean; solo?: boolean }) =>
    void p
      .run(async () => {
        if (group && (patch.mute !== undefined || patch.solo !== undefined)) {
          return p.client.command({ name: 'set_track_mix', args: { track: s.id, change: patch.mute !== undefined ? { mute: patch.mute } : { solo: patch.solo } } });
        } else {
          const mix: MixArgs = { track: s.index, volume: Math.round(patch.volume ?? s.level), mute: patch.mute ?? s.mute, solo: patch.solo ?? s.solo };
          if (patch.pan !== undefined) mix.pan = Math.round(patch.pan);
          await p.shell.command('transport_track_mix', { mix });
        }
      });
  const own = numberOf(song.tracks[s.index]?.settings, 'volume', 100);
  const color = group ? group.color || 'var(--accent)' : undefined;
  return (
    <section
      className={`mixer-strip${s.index === p.currentTrack ? ' selected' : ''}${drop.over ? ' drop-target' : ''}`}
      data-strip={`tab:${s.id}`}
      data-window-item={p.windowIndex}
      aria-label={`Track ${s.index + 1} strip`}
      style={color ? { borderTop: `4px solid ${color}` } : undefined}
      {...drop.handlers}
    >
      <button type="button" className="strip-name" title={s.name} onClick={() => p.selectTrack(s.index)}>
        {tabStripName(s.index, s.name)}
      </button>
      <MixStripTools ctx={p.tools} strip={ms} chain={chainOf(ms)} choices={p.choices} disabled={p.disabled} />
      <div className="strip-extras">
        {group ? <span className="group-band strip-band">Group: {group.name ?? ''}</span> : null}
        {hasId ? <TrackSends strip={s} ctx={p.header} /> : null}
      </div>
      <label>
        Pan
        <Fader recorder={p.recorder} target={pan ?? null} label={`Track ${s.index + 1} pan`} value={s.pan} min={0} max={127} step={1} reset={64} disabled={p.disabled} commit={(v) => send({ pan: v })} />
        <span className="mix-value">{panText('tab', s.pan)}</span>
      </label>
      <div className="strip-buttons">
        <button type="button" className={`mute${s.mute ? ' on' : ''}`} aria-pressed={s.mute} aria-label={`Mute track ${s.index + 1}`} disabled={p.busy} onClick={() => send({ mute: !s.mute })}>
          Mute
        </button>
        <button type="button" className={`solo${s.solo ? ' on' : ''}`} aria-pressed={s.solo} aria-label={`Solo track ${s.index + 1}`} disabled={p.busy} onClick={() => send({ solo: !s.solo })}>
          Solo
        </button>
      </div>
      <label title={`MIDI volume ${Math.round(s.level)} of 127`}>
        Volume
        <Fader recorder={p.recorder} target={volume ?? null} label={`Track ${s.index + 1} volume`} value={s.level} min={0} max={127} step={1} reset={own} disabled={p.disabled} commit={(v) => send({ volume: v })} />
        <span className="mix-value">{midiVolumeText(s.level)}</span>
      </label>
      <Meter transport={p.transport} slot={{ kind: 'tracks', index: s.index }} label={`Track ${s.index + 1} peak`} />
    </section>
  );
}

/** "+1.5 dB", "-4.2 dB", "0.0 dB". */
function gainText(v: number): string {
  return dbText(v);
}

function ArrangeStrip(p: StripProps) {
  const { strip: s, song, mirrorState } = p;
  const audio = s.kind === 'audio';
  const word = audio ? 'Audio' : 'MIDI';
  const [level, pan] = rowTargets(song, mirrorState, s.id);
  const ms = mixStripOf(s);
  const drop = useStripDrop(p.tools, ms, chainOf(ms), null);
  // Levels and pans go straight into the document client's queue; the mirror is read after.
  const send = (patch: { level?: number; pan?: number }) => {
    const lv = patch.level ?? s.level;
    const pn = patch.pan ?? s.pan;
    const args = audio
      ? { id: s.id, patch: { mix: { gainDb: lv, pan: pn, mute: s.mute, solo: s.solo } } }
      : { id: s.id, patch: { mix: { volume: Math.round(lv), pan: Math.round(pn), mute: s.mute, solo: s.solo } } };
    void p.client
      .command({ name: audio ? 'update_audio_track' : 'update_midi_track', args })
      .catch((f: unknown) => p.onError(errorText(f)));
  };
  const tabCount = song.tracks.length;
  const meter: MeterSlot = audio ? { kind: 'audio', index: s.index } : { kind: 'tracks', index: tabCount + s.index };
  const hasMeter = audio || (p.transport.position?.levels?.tracks.length ?? 0) > tabCount + s.index;
  return (
    <section
      className={`mixer-strip arrange-strip ${s.kind}${drop.over ? ' drop-target' : ''}`}
      data-strip={`${s.kind}:${s.id}`}
      data-window-item={p.windowIndex}
      aria-label={`${word} ${s.name}`}
      style={{ borderTop: `4px solid ${s.color}` }}
      {...drop.handlers}
    >
      <button type="button" className="strip-name" title={s.name} onClick={() => p.selectLane?.(s.kind as 'audio' | 'midi', s.id)}>
        {word} · {s.name}
      </button>
      <MixStripTools ctx={p.tools} strip={ms} chain={chainOf(ms)} choices={p.choices} disabled={p.disabled} />
      <div className="strip-extras">
        <TrackSends strip={s} ctx={p.header} />
      </div>
      <label>
        Pan
        {audio ? (
          <Fader recorder={p.recorder} target={pan ?? null} label={`${word} ${s.name} pan`} value={s.pan} min={-1} max={1} step={0.02} reset={0} disabled={p.disabled} commit={(v) => send({ pan: v })} />
        ) : (
          <Fader recorder={p.recorder} target={pan ?? null} label={`${word} ${s.name} pan`} value={s.pan} min={0} max={127} step={1} reset={64} disabled={p.disabled} commit={(v) => send({ pan: v })} />
        )}
        <span className="mix-value">{panText(s.kind, s.pan)}</span>
      </label>
      <div className="strip-buttons">
        {audio ? <ArmButton strip={s} ctx={p.header} size="strip" /> : null}
        <MuteSolo strip={s} all={p.all} ctx={p.header} size="strip" />
        <InputButton strip={s} ctx={{ ...p.header, disabled: p.header.disabled || p.transport.position?.recording === true }} />
      </div>
      <label>
        {audio ? 'Gain' : 'Volume'}
        {audio ? (
          <Fader recorder={p.recorder} target={level ?? null} label={`${word} ${s.name} gain`} value={s.level} min={-60} max={12} step={0.5} reset={0} disabled={p.disabled} commit={(v) => send({ level: v })} />
        ) : (
          <Fader recorder={p.recorder} target={level ?? null} label={`${word} ${s.name} volume`} value={s.level} min={0} max={127} step={1} reset={100} disabled={p.disabled} commit={(v) => send({ level: v })} />
        )}
        <span className="mix-value">{audio ? gainText(s.level) : midiVolumeText(s.level)}</span>
      </label>
      {hasMeter ? <Meter transport={p.transport} slot={meter} label={`${word} ${s.name} peak`} /> : <span />}
    </section>
  );
}

interface BusProps extends MixerViewProps {
  all: readonly Strip[];
  choices: ReturnType<typeof chainChoices>;
  disabled: boolean;
  fullBuses: readonly ProjectBus[];
  mixBuses: readonly ProjectBus[];
  chainOpen: string | null;
  setChainOpen(bus: string | null): void;
}

function BusStrips(p: BusProps) {
  const busCommand = <K extends CommandName>(name: K, ...args: ArgsOf<K>) =>
    void p.run((c) => c.command(operation(name, ...args)));
  const undo = shownKeys('edit.undo', p.keys) || 'Edit > Undo';
  return (
    <div className="bus-strips" role="group" aria-label="Buses">
      <div className="strip-section-head">
        <strong>Buses</strong>
        <button type="button" disabled={!p.mirrorState.arrangement || p.busy} onClick={() => busCommand('add_bus', { name: `Bus ${p.mixBuses.length + 1}`, kind: 'group' })}>
          + Add bus
        </button>
      </div>
      {p.mixBuses.length === 0 ? <p className="muted strip-note">{NO_BUSES}</p> : null}
      {p.mixBuses.map((bus) => (
        <BusStrip key={bus.id ?? ''} {...p} bus={bus} undo={undo} busCommand={busCommand} />
      ))}
    </div>
  );
}

/** Runs a command through the change runner, its arguments as declared. */
type RunCommand<R> = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => R;

function BusStrip(p: BusProps & { bus: ProjectBus; undo: string; busCommand: RunCommand<void> }) {
  const { bus, song, mirrorState } = p;
  const id = bus.id ?? '';
  const name = bus.name ?? '';
  const ret = bus.kind === 'return';
  const ms: MixStrip = { kind: 'bus', id, name };
  const drop = useStripDrop(p.tools, ms, chainOf(ms), null);
  const mix = bus.mix ?? {};
  const gain = numberOf(mix, 'gainDb', 0);
  const balance = numberOf(mix, 'pan', 0);
  const [gainTarget, panTarget] = rowTargets(song, mirrorState, `bus:${id}`);
  const from = busSources(song, mirrorState, p.all, id);
  // The bus's output stands in its routing (the patch that changes it names it `output`).
  const output = bus.routing?.output ?? '';
  const meterIndex = p.fullBuses.findIndex((b) => (b.id ?? '') === id);
  const setMix = (patch: Partial<AudioMix>) => p.busCommand('update_bus', { id, patch: { mix: busMix(bus, patch) } });
  return (
    <section className={`mixer-strip bus-strip${drop.over ? ' drop-target' : ''}`} data-strip={`bus:${id}`} aria-label={`Bus ${name}`} style={{ borderTop: `4px solid ${bus.color || 'var(--accent)'}` }} {...drop.handlers}>
      <div className="bus-route-target" data-route-bus={id} title={ret ? `Drop a track's grip here to add a send to ${name}` : `Drop a track's grip here to send its output to ${name}`}>
        <span className="strip-eyebrow">{ret ? 'RETURN' : 'BUS'}</span>
        <NameField label={`Name of ${name}`} value={name} disabled={p.busy || p.disabled} commit={(n) => p.busCommand('update_bus', { id, patch: { name: n } })} />
      </div>
      <MixStripTools ctx={p.tools} strip={ms} chain={chainOf(ms)} choices={p.choices} disabled={p.disabled} />
      <label>
        Output
        <select aria-label={`${name} output`} value={output} disabled={p.busy || p.disabled} onChange={(e) => p.busCommand('update_bus', { id, patch: { output: e.currentTarget.value === '' ? null : e.currentTarget.value } })}>
          {busOutputChoices(mirrorState, id).map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      <div className="strip-extras">
        <p className="bus-from">{from.length > 0 ? `From: ${from.join(', ')}` : NOTHING_HERE}</p>
        {p.busChain ? (
          <button type="button" aria-pressed={p.chainOpen === id} onClick={() => p.setChainOpen(p.chainOpen === id ? null : id)}>
            {effectsToggleText((bus.effects ?? []).length)}
          </button>
        ) : null}
        <button
          type="button"
          title={`Its tracks go back to the master and its sends are dropped (${p.undo} undoes)`}
          disabled={p.busy || p.disabled}
          onClick={() => {
            if (p.chainOpen === id) p.setChainOpen(null);
            p.busCommand('remove_bus', { id });
          }}
        >
          Remove bus
        </button>
      </div>
      <label>
        Balance
        <Fader recorder={p.recorder} target={panTarget ?? null} label={`${name} balance`} value={balance} min={-1} max={1} step={0.02} reset={0} disabled={p.disabled} commit={(v) => setMix({ pan: v })} />
        <span className="mix-value">{panText('audio', balance)}</span>
      </label>
      <div className="strip-buttons">
        <button type="button" className={`mute${mix.mute === true ? ' on' : ''}`} aria-pressed={mix.mute === true} aria-label={`Mute ${name}`} disabled={p.busy} onClick={() => setMix({ mute: mix.mute !== true })}>
          Mute
        </button>
        <button type="button" className={`solo${mix.solo === true ? ' on' : ''}`} aria-pressed={mix.solo === true} aria-label={`Solo ${name}`} disabled={p.busy} onClick={() => setMix({ solo: mix.solo !== true })}>
          Solo
        </button>
      </div>
      <label>
        Level
        <Fader recorder={p.recorder} target={gainTarget ?? null} label={`${name} level`} value={gain} min={-60} max={12} step={0.5} reset={0} disabled={p.disabled} commit={(v) => setMix({ gainDb: v })} />
        <span className="mix-value">{gainText(gain)}</span>
      </label>
      <Meter transport={p.transport} slot={meterIndex >= 0 ? { kind: 'buses', index: meterIndex } : null} label={`${name} peak`} />
    </section>
  );
}

function GroupStrips(p: MixerViewProps & { disabled: boolean }) {
  const { song, mirrorState } = p;
  const groups = trackGroups(mirrorState.arrangement);
  const candidates = groupCandidates(song, mirrorState.arrangement);
  const [form, setForm] = useState<{ name: string; ticked: string[] } | null>(null);
  const [error, setError] = useState('');
  const locked = p.busy || p.disabled;
  const groupCommand = async <K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<boolean> => {
    setError('');
    let refusal = '';
    const ok = await p.run(async (c) => {
      try {
        return await c.command(operation(name, ...args));
      } catch (f) {
        refusal = errorText(f);
        throw f;
      }
    });
    if (!ok && refusal) setError(refusal);
    return ok;
  };
  return (
    <div className="track-groups" role="group" aria-label="Groups">
      <div className="strip-section-head">
        <strong>Groups</strong>
        <button type="button" disabled={candidates.length < 2 || locked} onClick={() => setForm({ name: '', ticked: [] })}>
          Group…
        </button>
      </div>
      {form ? (
        <form
          className="group-form"
          aria-label="New group"
          onSubmit={(e) => {
            e.preventDefault();
            const made = newGroup(form.name, form.ticked, groups.length);
            if ('refusal' in made) {
              setError(made.refusal);
              return;
            }
            void groupCommand('add_track_group', made).then((ok) => ok && setForm(null));
          }}
        >
          <strong>New group</strong>
          <label>
            Name <input value={form.name} placeholder={`Group ${groups.length + 1}`} onChange={(e) => {
                const name = e.currentTarget.value;
                setForm((f) => (f ? { ...f, name } : f));
              }} />
          </label>
          <fieldset>
            <legend>Tracks</legend>
            {candidates.map((c) => {
              const from = groupOf(mirrorState.arrangement, c.id);
              return (
                <label key={c.id}>
                  <input
                    type="checkbox"
                    checked={form.ticked.includes(c.id)}
                    onChange={(e) => {
                      const on = e.currentTarget.checked;
                      // From the latest form: two ticks before a render both count.
                      setForm((f) => (f ? { ...f, ticked: on ? [...f.ticked.filter((t) => t !== c.id), c.id] : f.ticked.filter((t) => t !== c.id) } : f));
                    }}
                  />
                  {c.label}
                  {from ? ` (moves from ${from.name ?? ''})` : ''}
                </label>
              );
            })}
          </fieldset>
          <button type="button" onClick={() => setForm(null)}>
            Cancel
          </button>
          <button type="submit" disabled={locked}>
            Make group
          </button>
        </form>
      ) : null}
      {groups.length === 0 && !form ? <p className="muted strip-note">{NO_GROUPS}</p> : null}
      {groups.map((g) => (
        <GroupStrip key={g.id ?? ''} {...p} group={g} candidates={candidates} locked={locked} groupCommand={groupCommand} setError={setError} />
      ))}
      {error ? (
        <p className="group-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}

function GroupStrip(p: MixerViewProps & { group: TrackGroup; candidates: ReturnType<typeof groupCandidates>; locked: boolean; groupCommand: RunCommand<Promise<boolean>>; setError(t: string): void }) {
  const g = p.group;
  const id = g.id ?? '';
  const name = g.name ?? '';
  const members = g.members ?? [];
  const gain = numberOf(g, 'gainDb', 0);
  const [over, setOver] = useState(false);
  const [held, setHeld] = useState<number | null>(null);
  const patch = (change: GroupPatch) => void p.groupCommand('update_track_group', { id, patch: change });
  const label = (m: string) => p.candidates.find((c) => c.id === m)?.label ?? m;
  return (
    <section
      className={`mixer-strip group-strip${over ? ' drop-target' : ''}`}
      aria-label={`Group ${name}`}
      title="Drop a track's grip here to add it to this group"
      style={{ borderTop: `4px solid ${g.color || 'var(--accent)'}` }}
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(STRIP_TYPE)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        if (!over) setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        if (!e.dataTransfer.types.includes(STRIP_TYPE)) return;
        e.preventDefault();
        e.stopPropagation();
        setOver(false);
        p.tools.drags?.set(null);
        const dragged = readStripDrag(stripPayloads(e.dataTransfer));
        if (!dragged || !dragged.id || dragged.kind === 'bus' || dragged.kind === 'master') {
          p.setError(ONLY_TRACKS);
          return;
        }
        if (members.includes(dragged.id) || p.locked) return;
        patch({ members: [...members, dragged.id] });
      }}
    >
      <span className="strip-eyebrow">GROUP</span>
      <NameField label={`Name of group ${name}`} value={name} disabled={p.locked} commit={(n) => patch({ name: n })} />
      <input type="color" aria-label={`Colour of ${name}`} value={g.color || '#5ec8dc'} disabled={p.locked} onChange={(e) => patch({ color: e.currentTarget.value })} />
      <ul className="group-members">
        {members.map((m) => (
          <li key={m}>
            {label(m)}
            <button
              type="button"
              aria-label={`Take ${label(m)} out of ${name}`}
              disabled={p.locked}
              onClick={() => {
                const rest = membersWithout(members, m);
                void p.groupCommand(rest ? 'update_track_group' : 'remove_track_group', rest ? { id, patch: { members: rest } } : { id });
              }}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
      <button type="button" disabled={p.locked} onClick={() => void p.groupCommand('remove_track_group', { id })}>
        Ungroup
      </button>
      <div className="strip-buttons group-links">
        {(
          [
            ['linkVolume', 'Faders', 'faders'],
            ['linkMute', 'Mutes', 'mutes'],
            ['linkSolo', 'Solos', 'solos'],
          ] as const
        ).map(([field, text, word]) => (
          <button key={field} type="button" aria-pressed={g[field] === true} aria-label={`Link ${word} in ${name}`} disabled={p.locked} onClick={() => patch({ [field]: g[field] !== true })}>
            {text}
          </button>
        ))}
      </div>
      <label>
        Group fader
        <CommitSlider
          label={`${name} fader`}
          value={gain}
          min={-60}
          max={12}
          step={0.5}
          reset={0}
          disabled={p.locked}
          input={(v) => setHeld(v)}
          commit={(v) => {
            setHeld(null);
            const next = groupGainToSend(v, gain);
            if (next !== null) patch({ gainDb: next });
          }}
          release={() => setHeld(null)}
        />
        <span className="mix-value">{gainText(held ?? gain)}</span>
      </label>
      <button type="button" disabled={p.locked || gain === 0} onClick={() => patch({ gainDb: 0 })}>
        0 dB
      </button>
    </section>
  );
}

