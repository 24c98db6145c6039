// The devices face: the signal chain of the current tab track (its sound source and effects), or
// of the audio track, MIDI track or bus selected in the arrangement, as a pedalboard over the
// chosen pedal's device ("Rig") or as the full device list ("Chain"). Every change is a back-end
// command; the project settings are read again after each one.

import { useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { AutoRow } from '../automation/lanes';
import { DRAG, decodeDrop, heldPayloads, runDrop, type DropTarget } from '../browser/drag';
import type { DocumentClient } from '../document/client';
import type { ArrangementReply, ProjectAudioTrack, ProjectBus, ProjectMidiTrack, SoundSource, TrackSetup } from '../generated/commands';
import type { Song } from '../document/types';
import { tabLaneId } from '../mirror/lanes';
import type { SelectedLaneStore } from '../practice/actions';
import { errorText, type Shell } from '../shell/client';
import { pageStorage } from '../settings/store';
import { DOCUMENT_UNAVAILABLE } from '../document/changes';
import type { TransportSnapshot } from '../transport/store';
import {
  catalogEntry,
  effectFamily,
  effectName,
  eqShownParams,
  paramValue,
  pluginLine,
  pluginOf,
  stateKey,
  type EffectSpec,
} from './catalog';
import { bindParam, deviceAutomation, showLane, type AutomationHost, type AutomationWriter, type DeviceAutomation } from './controls/binding';
import { ParameterKnob, Readout } from './controls/Controls';
import { READOUT_KINDS, readoutText } from './controls/controlMath';
import { EffectGraph } from './graphs/Graphs';
import { ExternalInstrument, HardwareLatency, PresetsMenu, SamplePanel } from './panels/Panels';
import { RigView } from './RigView';
import { macroValues } from '../mirror/macros';
import { RigKnobs } from '../setup/RigKnobs';
import { dropIndex, readDevicesMode, removed, swapped, writeDevicesMode, type DevicesMode } from './rig';
import { inputChoices, slotOf, type Health } from './plugins/pluginMath';
import { useSlotStatus } from './plugins/pollers';
import { InstrumentInput, SlotPanel, documentParamSetter, type SetPluginParam } from './plugins/SlotPanels';
import { useCatalogue, useStore, useWindowStore } from '../document/hooks';
import { writerOf } from '../document/store';
import { commandOf } from '../shell/commands';

export const ROW_NOTE = 'The sound source, MIDI effects and plug-in windows are in the Chain view.';
const DEVICE_DRAG_TYPES: readonly string[] = [DRAG.effect, DRAG.plugin, DRAG.source, DRAG.sound];

export interface DevicesViewProps extends AutomationHost {
  shell: Shell;
  client: DocumentClient;
  song: Song;
  /** The cursor's tab track. */
  track: number;
  /** The tab track's entry of the project settings (null while unread). */
  trackSettings: TrackSetup | null;
  /** The pane's change runner. */
  run(operation: (client: Pick<DocumentClient, 'command'>) => Promise<unknown>): Promise<boolean>;
  /** A pane command runs or the document is changing. */
  busy: boolean;
  showError(text: string): void;
  selectedLane: SelectedLaneStore | null;
  /** "＋ Add effect": the browser column on its Audio Effects. */
  openEffects(): void;
  /** The chain view of an arrangement row, where one exists. */
  chainView?(lane: { kind: 'audio' | 'midi' | 'bus'; id: string }): ReactNode;
  storage?: Storage | null;
}

/** Strips a leading "Track", a number and a hyphen from a tab track's name. */
export function shortTrackName(name: string): string {
  return name.replace(/^\s*track\s*\d+\s*-?\s*/i, '').trim() || name;
}

/** The selected arrangement row's record, when it names one that exists. */
export function selectedRow(
  arrangement: ArrangementReply | null,
  lane: { kind: string; id: string } | null,
): { kind: 'audio'; record: ProjectAudioTrack } | { kind: 'midi'; record: ProjectMidiTrack } | { kind: 'bus'; record: ProjectBus } | null {
  if (!lane) return null;
  const found = <R extends { id?: string }>(list: readonly R[] | undefined) => list?.find((r) => r.id === lane.id);
  let record;
  if (lane.kind === 'audio' && (record = found(arrangement?.audioTracks))) return { kind: 'audio', record };
  if (lane.kind === 'midi' && (record = found(arrangement?.midiTracks))) return { kind: 'midi', record };
  if (lane.kind === 'bus' && (record = found(arrangement?.buses))) return { kind: 'bus', record };
  return null;
}

/** Whether an arrangement row has automation of an effect parameter. */
function hasEffectAutomation(row: NonNullable<ReturnType<typeof selectedRow>>): boolean {
  // An audio track's own automation is of its mix; its effects' stand apart.
  const points = row.kind === 'audio' ? (row.record.fxAutomation ?? []) : (row.record.automation ?? []);
  return points.some((p) => p.effect !== undefined && p.effect !== 'mix');
}

const UPDATE_COMMANDS = { audio: 'update_audio_track', midi: 'update_midi_track', bus: 'update_bus' } as const;

export function DevicesView(props: DevicesViewProps) {
  const { shell, client, song, track } = props;
  const storage = props.storage === undefined ? pageStorage() : props.storage;
  const [mode, setMode] = useState<DevicesMode>(() => readDevicesMode(storage));
  const store = useWindowStore();
  // The window store's effect catalogue (empty when it could not be read).
  const catalog = useCatalogue('effect_catalog', []);
  const [chosen, setChosen] = useState(0);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [bands, setBands] = useState<ReadonlyMap<string, number>>(new Map());
  const [dropAt, setDropAt] = useState<number | null>(null);
  const writers = useRef(new Map<string, AutomationWriter>());
  const list = useRef<HTMLDivElement | null>(null);
  const lane = useSyncExternalStore(
    (l) => props.selectedLane?.subscribe(l) ?? (() => {}),
    () => props.selectedLane?.get() ?? null,
  );

  const settings = props.trackSettings;
  const disabled = props.busy || client.changingDocument || settings === null;
  const songTrack = song.tracks[track];
  const trackName = (settings?.name || songTrack?.name) || `Track ${track + 1}`;
  const ownerId = settings?.id || `track-${track}`;
  const effects = settings?.effects ?? [];
  const row = selectedRow(props.arrangement, lane);
  // The tab track's plug-in slots (its effects' and a plug-in source's), polled for their health.
  const tabSource = settings?.source ?? null;
  const tabSourceKey = tabSource?.type === 'plugin' ? (tabSource.plugin.state ?? '') : '';
  const slotKeys = row ? [] : [...effects.map(stateKey), tabSourceKey].filter((k) => k !== '');
  const call = commandOf(shell);
  const { health, signature } = useSlotStatus(call, slotKeys, (e, h) => shell.listen(e, h));
  const disabledNow = useRef(disabled);
  disabledNow.current = disabled;
  const setPluginParam = documentParamSetter(client, () => disabledNow.current);
  // The view follows the transport (33 ms) only while something it shows moves with it: a
  // read-out, or a parameter with automation.
  const followsPosition = row
    ? hasEffectAutomation(row)
    : effects.some((e) => READOUT_KINDS.has(String(e.kind))) || (songTrack?.automation ?? []).some((p) => p.effect !== 'mix');
  useSyncExternalStore(props.subscribePosition, () => (followsPosition ? props.position() : null));

  const switchMode = (m: DevicesMode) => {
    setMode(m);
    writeDevicesMode(storage, m);
  };
  const position = props.position();
  const playing = position !== null && position.playing && !position.countingIn;
  const automationFor = (autoRow: AutoRow): DeviceAutomation | null => deviceAutomation(props, song, autoRow);

  const header = (extra?: ReactNode) => (
    <div className="devices-head">
      <h3>{row ? `${row.record.name ?? ''} · Devices` : `${trackName} · Devices`}</h3>
      {extra}
      <div className="devices-mode" role="group" aria-label="Devices view" data-help="devicesMode">
        <button type="button" aria-pressed={mode === 'rig'} title="The chain as a pedalboard, with the list under it" onClick={() => switchMode('rig')}>
          Rig
        </button>
        <button type="button" aria-pressed={mode === 'chain'} title="The chain as a list" onClick={() => switchMode('chain')}>
          Chain
        </button>
      </div>
    </div>
  );

  // An arrangement row ---------------------------------------------------------------------------
  if (row) {
    const id = row.record.id ?? '';
    const rowName = row.record.name ?? '';
    const rowEffects: EffectSpec[] = row.record.effects ?? [];
    const short = shortTrackName(trackName);
    const back = (
      <button type="button" className="link devices-back" title={`Show ${short}'s devices (the tab track at the cursor)`} onClick={() => props.selectedLane?.set(null)}>
        ← Tab track {track + 1}: {short}
      </button>
    );
    const send = (next: EffectSpec[]) =>
      void props.run((c) => c.command({ name: UPDATE_COMMANDS[row.kind], args: { id, patch: { effects: next } } }));
    const autoRow: AutoRow = { id: row.kind === 'bus' ? `bus:${id}` : id, kind: row.kind, name: rowName, index: -1 };
    if (mode === 'chain' && props.chainView) {
      return (
        <div className="devices-view" aria-label="Track devices" data-help="trackDevices">
          {header(back)}
          {props.chainView({ kind: row.kind, id })}
        </div>
      );
    }
    // An audio track whose rig answers to any macro gets the rig knobs over its board.
    const knobs = row.kind === 'audio' && macroValues(rowEffects).some((m) => m.value !== null);
    const rowAutomation = automationFor(autoRow);
    // Each macro setting went through the client's queue with its status read; the parts follow the stamp.
    const macroTurned = () => {};
    return (
      <div className="devices-view" aria-label="Track devices" data-help="trackDevices">
        {header(back)}
        {knobs ? <RigKnobs shell={writerOf(client, shell)} track={id} effects={rowEffects} disabled={props.busy || client.changingDocument} onChange={macroTurned} automation={rowAutomation ? { row: autoRow, recorder: rowAutomation.recorder } : null} /> : null}
        <RigView
          ownerId={id}
          ownerName={rowName}
          effects={rowEffects}
          catalog={catalog}
          disabled={props.busy || client.changingDocument}
          command={call}
          automation={automationFor(autoRow)}
          storage={storage}
          change={send}
          dropAt={(ev, at) => {
            const item = decodeDrop(heldPayloads(ev.dataTransfer), (k) => catalogEntry(catalog, k) !== null, (k) => catalogEntry(catalog, k)?.name ?? k);
            if (!item || item.type !== 'effect') return;
            const next = [...rowEffects];
            next.splice(at, 0, item.spec);
            send(next);
          }}
        />
        <p className="muted">{ROW_NOTE}</p>
      </div>
    );
  }

  // The tab track ------------------------------------------------------------------------------
  const sendEffects = (next: EffectSpec[]) => void props.run((c) => c.command({ name: 'set_track_effects', args: { track, effects: next } }));
  const setParam = async (slot: number, param: string, value: number) => {
    try {
      if (client.changingDocument || !client.document) throw new Error(DOCUMENT_UNAVAILABLE);
      // One write and one status read in the client's queue; the project settings follow the stamp.
      await client.run({ name: 'set_effect_param', args: { track, slot, param, value } });
      if (!client.document) throw new Error(DOCUMENT_UNAVAILABLE);
    } catch (f) {
      props.showError(f instanceof Error && f.message === DOCUMENT_UNAVAILABLE ? DOCUMENT_UNAVAILABLE : errorText(f));
      throw f;
    }
  };
  const focusDevice = (effect: EffectSpec) => {
    const effectId = String(effect.id ?? '');
    if (effectId !== '') shell.command('controller_focus_device', { track: ownerId, effect: effectId }).catch(() => {});
  };
  const tabRow: AutoRow = { id: song.tracks[track] ? tabLaneId(song.tracks[track]!, track) : '', kind: 'tab', name: `track ${track + 1}`, index: track };
  const automation = automationFor(tabRow);
  const chosenIndex = effects.length === 0 ? -1 : Math.min(chosen, effects.length - 1);
  const shownDevices = mode === 'rig' ? (chosenIndex >= 0 ? [chosenIndex] : []) : effects.map((_, i) => i);

  const onDrop = async (ev: React.DragEvent) => {
    const read = heldPayloads(ev.dataTransfer);
    const at = dropAt ?? effects.length;
    setDropAt(null);
    const item = decodeDrop(read, (k) => catalogEntry(catalog, k) !== null, (k) => catalogEntry(catalog, k)?.name ?? k);
    if (!item) return;
    const target: DropTarget = { kind: 'tab', track, effects: settings ? effects : null };
    await props.run((c) => runDrop(item, target, at, { pluginList: () => store.catalogue('plugin_list'), send: (step) => c.command(step) }));
  };

  const device = (i: number) => {
    const effect = effects[i]!;
    const name = effectName(effect, catalog);
    const entry = catalogEntry(catalog, effect.kind);
    const effectId = String(effect.id ?? '');
    const key = `${settings?.id ?? track}:${effectId}`;
    const isCollapsed = collapsed.has(key);
    const plugin = pluginOf(effect);
    const off = effect.bypass === true;
    const band = bands.get(key) ?? 1;
    const params = (effect.params ?? {}) as Record<string, unknown>;
    const panelId = `device-parameters-${track}-${effectId}`;
    const classes = ['effect-device', effect.kind === 'eq.parametric' ? 'eq-device' : '', off ? 'bypassed' : '', isCollapsed ? 'collapsed' : '', dropAt === i ? 'drop-before' : ''].filter(Boolean).join(' ');
    const reading = position?.readouts?.find((r) => r.track === track && r.effect === effectId)?.value;
    const knobs = effect.kind === 'eq.parametric' ? eqShownParams(entry?.params ?? [], band) : (entry?.params ?? []);
    const graphProps = { params, bypass: off, entry, disabled, invoke: call, setOne: (id: string, v: number) => setParam(i, id, v) };
    const selectBand = (n: number) => setBands((m) => new Map(m).set(key, n));
    return (
      <article key={`${effectId}:${i}`} className={classes} data-slot={i} data-family={effectFamily(effect)} onFocus={() => focusDevice(effect)}>
        <header className="device-head">
          <button type="button" className="device-power" aria-pressed={!off} aria-label={off ? `Enable ${name}` : `Bypass ${name}`} disabled={disabled} onClick={() => void props.run((c) => c.command({ name: 'set_effect_bypass', args: { track, slot: i, bypass: !off } }))}>
            ●
          </button>
          <button
            type="button"
            className="device-name"
            aria-expanded={!isCollapsed}
            aria-controls={panelId}
            aria-label={isCollapsed ? `Expand ${name}` : `Collapse ${name}`}
            onClick={() =>
              setCollapsed((s) => {
                const next = new Set(s);
                if (next.has(key)) next.delete(key);
                else next.add(key);
                return next;
              })
            }
          >
            {isCollapsed ? '▸' : '▾'} {name}
          </button>
          <button type="button" aria-label={`Move ${name} left`} title="Move earlier in the signal chain" disabled={disabled || i === 0} onClick={() => sendEffects(swapped(effects, i, -1)!)}>
            ←
          </button>
          <button type="button" aria-label={`Move ${name} right`} title="Move later in the signal chain" disabled={disabled || i === effects.length - 1} onClick={() => sendEffects(swapped(effects, i, 1)!)}>
            →
          </button>
          <button type="button" aria-label={`Remove ${name}`} disabled={disabled} onClick={() => sendEffects(removed(effects, i))}>
            ×
          </button>
        </header>
        {plugin && stateKey(effect) === '' ? null : <PresetsMenu shell={shell} client={client} target={plugin ? { plugin: stateKey(effect) } : { track, slot: i }} disabled={disabled} />}
        {isCollapsed ? null : (
          <div className="device-parameters" id={panelId}>
            {plugin ? (
              <>
                <p className="muted">{pluginLine(plugin)}</p>
                <SlotPanel command={call} health={health} signature={signature} slotKey={stateKey(effect)} name={name} format={plugin.format ?? ''} disabled={disabled} set={setPluginParam} />
              </>
            ) : null}
            <Readout text={readoutText(String(effect.kind ?? ''), reading, playing, off)} />
            <EffectGraph kind={effect.kind} {...graphProps} band={band} selectBand={selectBand} />
            {effect.kind === 'hw.insert' ? (
              <HardwareLatency
                name={`${name} ${i + 1}`}
                inPair={Math.max(0, Math.round(paramValue(effect, { id: 'in', label: '', min: 0, max: 0, default: 0, unit: '', options: [], control: '' })))}
                disabled={disabled}
                command={call}
                measured={(frames) => sendEffects(effects.map((e, j) => (j === i ? { ...e, params: { ...params, latency: frames } } : e)))}
              />
            ) : null}
            <div className="device-knobs">
              {plugin
                ? null
                : knobs.map((spec) => {
                    const stored = paramValue(effect, spec);
                    const bound = bindParam(automation, effectId, spec.id, spec.min, spec.max, stored, writers.current);
                    return (
                      <ParameterKnob
                        key={spec.id}
                        spec={spec}
                        label={`${name} ${spec.label}`}
                        value={bound?.shown ?? stored}
                        disabled={disabled}
                        writer={bound?.writer ?? null}
                        automated={bound?.automated}
                        onMark={() => automation && bound && showLane(automation, bound.key)}
                        set={(v) => setParam(i, spec.id, v)}
                      />
                    );
                  })}
            </div>
          </div>
        )}
      </article>
    );
  };

  const source = settings?.source ?? null;
  const setSource = (next: SoundSource) => client.command({ name: 'set_track_setup', args: { track, setup: { source: next } } });
  const run = (change: () => Promise<unknown>) => props.run(() => change());

  return (
    <div className="devices-view" aria-label="Track devices" data-help="trackDevices">
      {header()}
      {mode === 'rig' ? (
        <RigView
          ownerId={ownerId}
          ownerName={trackName}
          effects={effects}
          catalog={catalog}
          disabled={disabled}
          command={call}
          automation={automation}
          storage={storage}
          change={sendEffects}
          add={props.openEffects}
          showDetails={false}
          chosen={chosenIndex < 0 ? 0 : chosenIndex}
          choose={setChosen}
          dropAt={(ev) => void onDrop(ev)}
        />
      ) : null}
      <div
        ref={list}
        className={`device-chain${dropAt !== null ? ' dropping' : ''}`}
        onDragOver={(ev) => {
          if (disabled || !Array.from(ev.dataTransfer?.types ?? []).some((t) => DEVICE_DRAG_TYPES.includes(t))) return;
          ev.preventDefault();
          if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'copy';
          const devices = list.current ? [...list.current.querySelectorAll<HTMLElement>('.effect-device')] : [];
          const local = dropIndex(
            devices.map((d) => d.getBoundingClientRect()),
            ev.clientX,
          );
          const at = local < devices.length ? Number(devices[local]!.dataset.slot) : effects.length;
          if (at !== dropAt) setDropAt(at);
        }}
        onDragLeave={(ev) => {
          const to = ev.relatedTarget as Node | null;
          if (!to || !list.current?.contains(to)) setDropAt(null);
        }}
        onDrop={(ev) => {
          if (disabled || !Array.from(ev.dataTransfer?.types ?? []).some((t) => DEVICE_DRAG_TYPES.includes(t))) return;
          ev.preventDefault();
          void onDrop(ev);
        }}
      >
        <SourceDevice
          shell={shell}
          client={client}
          track={track}
          settings={settings}
          song={song}
          source={source}
          disabled={disabled}
          run={run}
          setSource={setSource}
          rename={(name) => void props.run((c) => c.command({ name: 'set_track_setup', args: { track, setup: { name } } }))}
          health={health}
          signature={signature}
          setPluginParam={setPluginParam}
          arrangement={props.arrangement}
          position={props.position}
          subscribePosition={props.subscribePosition}
        />
        {shownDevices.map(device)}
        <button type="button" className={`add-device${dropAt !== null && dropAt >= effects.length ? ' drop-before' : ''}`} disabled={disabled} onClick={props.openEffects}>
          <span>
            <span className="add-mark">＋</span> Add effect
          </span>
          <small>Source → effects → mix</small>
        </button>
      </div>
    </div>
  );
}

const SOURCE_HEADINGS: Record<string, string> = {
  builtIn: 'Tunvale sounds',
  sampler: 'My instrument',
  instrument: 'Instrument',
  sample: 'Sample instrument',
  kit: 'Drum kit',
  external: 'External instrument',
};

function SourceDevice(props: {
  shell: Shell;
  client: DocumentClient;
  track: number;
  settings: TrackSetup | null;
  song: Song;
  source: SoundSource | null;
  disabled: boolean;
  run(change: () => Promise<unknown>): unknown;
  setSource(next: SoundSource): Promise<unknown>;
  rename(name: string): void;
  health: Health | null;
  signature: string;
  setPluginParam: SetPluginParam;
  arrangement: ArrangementReply | null;
  position(): TransportSnapshot | null;
  subscribePosition(listener: () => void): () => void;
}) {
  const { source, song, track } = props;
  const type = source?.type ?? 'builtIn';
  const plugin = source?.type === 'plugin' ? source.plugin : null;
  const heading = type === 'plugin' ? (plugin?.name ?? 'Plug-in') : (SOURCE_HEADINGS[type] ?? 'MIDI output');
  const songTrack = song.tracks[track];
  const [name, setName] = useState('');
  // Labels go from the lowest string up; the device lists them from the highest down.
  const labels = songTrack?.labels ?? [];
  const muted = source?.type === 'sampler' ? source.profile : plugin ? pluginLine(plugin) : 'Choose a source in the browser.';
  const pluginKey = plugin?.state ?? '';
  const trackId = props.settings?.id ?? '';
  // The tab tracks' ids and names, for a plug-in's instrument input: the store's project settings.
  const project = useStore((s) => s.project);
  const tabTracks = useMemo(() => project?.tracks ?? [], [project]);
  return (
    <article className="source-device">
      <PresetsMenu shell={props.shell} client={props.client} chain={{ track }} disabled={props.disabled} />
      <p className="eyebrow">SOUND SOURCE</p>
      <h4>{heading}</h4>
      <form
        className="track-rename"
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim() === '') return;
          props.rename(name.trim());
          setName('');
        }}
      >
        <label>
          Track name <input value={name} placeholder={songTrack?.name ?? ''} disabled={props.disabled} onChange={(e) => setName(e.currentTarget.value)} />
        </label>
        <button type="submit" disabled={props.disabled}>
          Rename
        </button>
      </form>
      {labels.length > 0 ? <p className="string-labels">{[...labels].reverse().join(' · ')}</p> : null}
      <p className="muted">{muted}</p>
      {pluginKey !== '' ? <PresetsMenu shell={props.shell} client={props.client} target={{ plugin: pluginKey }} disabled={props.disabled} /> : null}
      <SamplePanel shell={props.shell} source={source} disabled={props.disabled} run={props.run} setSource={props.setSource} />
      {plugin ? (
        <>
          <InstrumentInput
            track={trackId}
            chosen={source?.type === 'plugin' && source.inputFrom ? source.inputFrom : null}
            slot={pluginKey !== '' ? slotOf(props.health, props.signature, pluginKey) : undefined}
            choices={inputChoices(
              tabTracks.map((t, i) => ({ id: t.id, name: t.name, songName: song.tracks[i]?.name })),
              props.arrangement,
              trackId,
            )}
            rack={track}
            disabled={props.disabled}
            send={(s) => props.client.command({ name: 'set_instrument_input', args: { track: trackId, source: s } })}
            position={props.position}
            subscribePosition={props.subscribePosition}
          />
          <SlotPanel command={commandOf(props.shell)} health={props.health} signature={props.signature} slotKey={pluginKey} name={heading} format={plugin.format ?? ''} disabled={props.disabled} set={props.setPluginParam} />
        </>
      ) : null}
      <ExternalInstrument source={source} track={track} disabled={props.disabled} command={commandOf(props.shell)} run={props.run} setSource={props.setSource} />
    </article>
  );
}
