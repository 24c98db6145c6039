// The chain view of one audio track, MIDI track or bus: a vertical list of its devices. A MIDI
// track shows its MIDI effects, its instrument with the instrument's panels, then the audio
// effects; every built-in parameter is a plain fader. Each edit sends the whole list through the
// caller's change runner, which refreshes the arrangement mirror afterwards. Hosted plug-ins get
// their slot panels; the slots' health is polled while the view shows any.

import { useCatalogue, useStore } from '../document/hooks';
import { useCatalogueFailure } from '../controls/catalogueFailure';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { AutoRow } from '../automation/lanes';
import { PluginBrowser } from '../browser/PluginBrowser';
import type { PluginInfo } from '../browser/pluginTree';
import { DRAG, decodeDrop, heldPayloads, newEffectSpec, pluginRefOf } from '../browser/drag';
import { CommitSlider } from '../controls/Slider';
import type { DocumentClient } from '../document/client';
// Typed by hand below: the sound panels hand their sources on untyped.
import type { Song } from '../document/types';
import type { ArrangementReply, AudioTrackChain, BusChain, MidiEffect, MidiEffectPresetEntry, MidiTrackChain, SoundSource } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { catalogEntry, effectName, eqShownParams, paramValue, pluginOf, stateKey, type EffectInfo, type EffectSpec, type ParamSpec } from './catalog';
import { bindParam, deviceAutomation, showLane, type AutomationHost, type AutomationWriter, type DeviceAutomation } from './controls/binding';
import { AutomationMark } from './controls/Controls';
import { EffectGraph } from './graphs/Graphs';
import { HardwareLatency, PresetsMenu, SamplePanel } from './panels/Panels';
import { dropIndex, removed, swapped } from './rig';
import { inputChoices, slotOf } from './plugins/pluginMath';
import { useSlotStatus } from './plugins/pollers';
import { InstrumentInput, SlotPanel, documentParamSetter } from './plugins/SlotPanels';
import { commandOf } from '../shell/commands';

export const MIDI_NOTE = 'Shapes clips and exports. Live MIDI input is not processed by this chain yet.';
const DROP_TYPES: readonly string[] = [DRAG.plugin, DRAG.effect];
const UPDATE_COMMANDS = { audio: 'update_audio_track', midi: 'update_midi_track', bus: 'update_bus' } as const;

export type ChainKind = 'audio' | 'midi' | 'bus';

export interface ChainViewProps extends AutomationHost {
  shell: Shell;
  client: DocumentClient;
  kind: ChainKind;
  id: string;
  /** The song (its tab tracks come before the MIDI tracks in the engine's instrument racks). */
  song: Song | null;
  /** The caller's change runner. */
  run(operation: (client: Pick<DocumentClient, 'command'>) => Promise<unknown>): Promise<boolean>;
  /** A change of the caller runs. */
  busy: boolean;
  /** Whether the view shows its own heading (the devices face has one above it). */
  heading?: boolean;
}

/** The chain preset menu's target for a row. */
export function chainTarget(kind: ChainKind, id: string): MidiTrackChain | BusChain | AudioTrackChain {
  return kind === 'midi' ? { midiTrack: id } : kind === 'bus' ? { bus: id } : { audioTrack: id };
}

/** A fader's step: 1 for choices and toggles, else min(1, range / 100). */
export function faderStep(spec: Pick<ParamSpec, 'unit' | 'min' | 'max'>): number {
  if (spec.unit === 'choice' || spec.unit === 'toggle') return 1;
  return Math.min(1, (spec.max - spec.min) / 100);
}

/** The track or bus whose chain the view shows, with what only a MIDI track has (its MIDI effects and its source). */
function recordOf(arrangement: ArrangementReply | null, kind: ChainKind, id: string): { name?: string; effects?: EffectSpec[]; midiEffects?: MidiEffect[]; source?: SoundSource } | null {
  const list = kind === 'audio' ? arrangement?.audioTracks : kind === 'midi' ? arrangement?.midiTracks : arrangement?.buses;
  return list?.find((r) => r.id === id) ?? null;
}

export function ChainView(props: ChainViewProps) {
  const { shell, client, kind, id } = props;
  // Both catalogues from the window's copies; one that failed reads as empty.
  const catalog = useCatalogue('effect_catalog', []);
  const midiCatalog = useCatalogue('midi_effect_catalog', []);
  const [pluginsOpen, setPluginsOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [inserting, setInserting] = useState(false);
  const insertingRef = useRef(false);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const [bands, setBands] = useState<ReadonlyMap<string, number>>(new Map());
  const writers = useRef(new Map<string, AutomationWriter>());
  const list = useRef<HTMLDivElement | null>(null);

  // Why a catalogue could not be read (both the same reason shown once).
  const audioFailure = useCatalogueFailure('effect_catalog');
  const midiFailure = useCatalogueFailure('midi_effect_catalog');
  const alert = [...new Set([audioFailure, midiFailure].filter((t) => t !== ''))].join(' · ');

  const record = recordOf(props.arrangement, kind, id);
  const name = record?.name ?? '';
  const effects: EffectSpec[] = record?.effects ?? [];
  const midiEffects: EffectSpec[] = kind === 'midi' ? (record?.midiEffects ?? []) : [];
  const source = kind === 'midi' ? (record?.source ?? null) : null;
  const sourcePlugin = source?.type === 'plugin' ? source.plugin : null;
  const sourceKey = sourcePlugin?.state ?? '';
  const disabled = props.busy || client.changingDocument;

  // The slots this view shows, polled for their health.
  const keys = [...effects.map(stateKey), sourceKey].filter((k) => k !== '');
  const call = commandOf(shell);
  const { health, signature } = useSlotStatus(call, keys, (e, h) => shell.listen(e, h));

  // The tab tracks' ids and names, for the instrument input's sources.
  const wantsTabTracks = sourcePlugin !== null;
  // From the store's project settings, which follow the stamp.
  const project = useStore((s) => (wantsTabTracks ? s.project : null));
  const tabTracks = useMemo(() => project?.tracks ?? [], [project]);

  const command = UPDATE_COMMANDS[kind];
  const send = (patch: Record<string, unknown>) =>
    props.run((c) => c.command({ name: command, args: { id, patch } }));
  const sendEffects = (next: EffectSpec[]) => void send({ effects: next });
  const sendMidi = (next: EffectSpec[]) => void send({ midiEffects: next });

  const autoRow: AutoRow = { id: kind === 'bus' ? `bus:${id}` : id, kind, name, index: -1 };
  const automation: DeviceAutomation | null = props.song ? deviceAutomation(props, props.song, autoRow) : null;

  // Plug-in parameter sets from the slot panels: through the document client, then its status.
  const latestBusy = useRef(disabled);
  latestBusy.current = props.busy;
  const setPluginParam = documentParamSetter(client, () => latestBusy.current);

  const insertPlugin = (info: PluginInfo) => {
    if (info.kind === 'other' || insertingRef.current || disabled) return;
    if (info.kind === 'instrument' && kind !== 'midi') return;
    const ref = pluginRefOf(info.raw);
    if (!ref) return;
    const patch =
      info.kind === 'instrument'
        ? { source: { type: 'plugin', plugin: ref } }
        : { effects: insertAt(effects, { id: '', kind: 'plugin', plugin: ref, params: {}, bypass: false }, dropAt) };
    insertingRef.current = true;
    setInserting(true);
    void send(patch).finally(() => {
      insertingRef.current = false;
      setInserting(false);
    });
  };

  const onDrop = (ev: React.DragEvent) => {
    const at = dropAt ?? effects.length;
    setDropAt(null);
    const item = decodeDrop(heldPayloads(ev.dataTransfer), (k) => catalogEntry(catalog, k) !== null, (k) => catalogEntry(catalog, k)?.name ?? k);
    // Only effects go on the list: an instrument dropped here does nothing.
    if (!item || item.type !== 'effect') return;
    sendEffects(insertAt(effects, item.spec, at));
  };

  const fader = (effectId: string, effectLabel: string, spec: ParamSpec, stored: number, commit: (v: number) => void) => {
    const bound = bindParam(automation, effectId, spec.id, spec.min, spec.max, stored, writers.current);
    const writer = bound?.writer ?? null;
    const label = `${effectLabel} ${spec.label}`;
    const body = (
      <label className="chain-fader">
        <span>{spec.label}</span>
        <CommitSlider
          label={label}
          min={spec.min}
          max={spec.max}
          step={faderStep(spec)}
          value={bound?.shown ?? stored}
          reset={spec.default ?? spec.min}
          disabled={disabled || spec.max - spec.min <= 0}
          grab={() => writer?.grab()}
          input={(v) => writer?.input(v)}
          release={() => writer?.release()}
          commit={(v) => {
            if (!writer?.taken()) commit(v);
          }}
        />
      </label>
    );
    if (!bound?.automated) return <div key={spec.id}>{body}</div>;
    return (
      <div key={spec.id} className="fx-auto">
        {body}
        <AutomationMark label={`${label} is automated: show its automation lane`} paramLabel={spec.label} onClick={() => automation && showLane(automation, bound.key)} />
      </div>
    );
  };

  const device = (effect: EffectSpec, i: number) => {
    const effectName_ = effectName(effect, catalog);
    const entry = catalogEntry(catalog, effect.kind);
    const effectId = String(effect.id ?? '');
    const plugin = pluginOf(effect);
    const key = stateKey(effect);
    const off = effect.bypass === true;
    const params = effect.params ?? {};
    const bandKey = `${id}:${effectId}:${i}`;
    const band = bands.get(bandKey) ?? 1;
    const selectBand = (n: number) => setBands((m) => new Map(m).set(bandKey, n));
    const withParams = (changed: Record<string, number>) => effects.map((e, j) => (j === i ? { ...e, params: { ...params, ...changed } } : e));
    const graphProps = {
      params,
      bypass: off,
      entry,
      disabled,
      invoke: call,
      setAll: (changed: Record<string, number>) => send({ effects: withParams(changed) }),
    };
    const slot = key !== '' ? slotOf(health, signature, key) : undefined;
    const shownParams = effect.kind === 'eq.parametric' ? eqShownParams(entry?.params ?? [], band) : (entry?.params ?? []);
    const classes = ['effect-device', 'chain-device', effect.kind === 'eq.parametric' ? 'eq-device' : '', off ? 'bypassed' : '', dropAt === i ? 'drop-before' : ''].filter(Boolean).join(' ');
    return (
      <article key={`${effectId}:${i}`} className={classes} data-slot={i} aria-label={effectName_}>
        <header className="device-head">
          <h4>{effectName_}</h4>
          <button type="button" aria-pressed={!off} disabled={disabled} onClick={() => sendEffects(effects.map((e, j) => (j === i ? { ...e, bypass: !off } : e)))}>
            {off ? 'Enable' : 'Bypass'}
          </button>
          <button type="button" disabled={disabled} onClick={() => sendEffects(removed(effects, i))}>
            Remove effect
          </button>
        </header>
        {plugin && key === '' ? null : <PresetsMenu shell={shell} client={client} target={plugin ? { plugin: key } : { ...chainTarget(kind, id), slot: i }} disabled={disabled} />}
        {plugin ? (
          <>
            <SlotPanel command={call} health={health} signature={signature} slotKey={key} name={effectName_} format={String(plugin.format ?? '')} disabled={disabled} set={setPluginParam} />
            {slot && slot.state !== 'running' ? (
              <button type="button" disabled={disabled} onClick={() => void props.run(() => client.command({ name: 'reload_plugin', args: { key } }))}>
                Reload {effectName_}
              </button>
            ) : null}
          </>
        ) : (
          <div className="chain-params">
            {effect.kind === 'hw.insert' ? (
              <HardwareLatency
                name={`${name} hardware insert ${i + 1}`}
                inPair={Math.max(0, Math.round(typeof params.in === 'number' ? params.in : 0))}
                disabled={disabled}
                command={call}
                measured={(frames) => sendEffects(withParams({ latency: frames }))}
              />
            ) : null}
            <EffectGraph kind={effect.kind} {...graphProps} band={band} selectBand={selectBand} />
            {shownParams.map((spec) => fader(effectId, effectName_, spec, paramValue(effect, spec), (v) => sendEffects(withParams({ [spec.id]: v }))))}
          </div>
        )}
      </article>
    );
  };

  if (!record) return null;
  const rackIndex = (props.song?.tracks.length ?? 0) + (props.arrangement?.midiTracks ?? []).findIndex((r) => r.id === id);
  const sourceSlot = sourceKey !== '' ? slotOf(health, signature, sourceKey) : undefined;
  const choices = inputChoices(
    tabTracks.map((t, i) => ({ id: t.id, name: t.name, songName: props.song?.tracks[i]?.name })),
    props.arrangement,
    id,
  );
  const inputFrom = source?.type === 'plugin' && source.inputFrom ? source.inputFrom : null;

  return (
    <div className="arrange-devices" aria-label={`${name} devices`} data-help="trackDevices">
      {props.heading === false ? null : <h3>{name} · Devices</h3>}
      <details className="chain-plugins" open={pluginsOpen} onToggle={(e) => setPluginsOpen((e.currentTarget as HTMLDetailsElement).open)}>
        <summary>Plugins for {name}</summary>
        {pluginsOpen ? (
          <>
            <input type="search" placeholder="Search plugins" aria-label={`Search plugins for ${name}`} value={search} onChange={(e) => setSearch(e.currentTarget.value)} />
            <PluginBrowser shell={shell} search={search.trim().toLowerCase()} disabled={disabled} inserting={inserting} insert={insertPlugin} offerInstruments={kind === 'midi'} />
          </>
        ) : null}
      </details>
      {kind === 'midi' ? (
        <section className="chain-midi" aria-label="MIDI effects → Instrument">
          <h4>MIDI effects → Instrument</h4>
          <p className="muted">{MIDI_NOTE}</p>
          <select
            aria-label="Add MIDI effect…"
            value=""
            disabled={disabled}
            onChange={(e) => {
              const k = e.currentTarget.value;
              if (k !== '') sendMidi([...midiEffects, newEffectSpec(k)]);
            }}
          >
            <option value="">Add MIDI effect…</option>
            {(midiCatalog ?? []).map((m) => (
              <option key={m.kind} value={m.kind}>
                {m.name}
              </option>
            ))}
          </select>
          <button type="button" disabled={disabled || midiEffects.length === 0} onClick={() => void props.run((c) => c.command({ name: 'bake_midi_effects', args: { id } }))}>
            Bake MIDI effects into notes
          </button>
          {midiEffects.map((m, i) => (
            <MidiDevice
              key={`${String(m.id ?? '')}:${i}`}
              shell={shell}
              effect={m}
              entry={catalogEntry(midiCatalog, m.kind)}
              first={i === 0}
              disabled={disabled}
              change={(next) => sendMidi(midiEffects.map((e, j) => (j === i ? next : e)))}
              moveEarlier={() => sendMidi(swapped(midiEffects, i, -1)!)}
              remove={() => sendMidi(removed(midiEffects, i))}
              fader={fader}
            />
          ))}
          <SamplePanel shell={shell} source={source ?? null} disabled={disabled} run={(change) => props.run(() => change())} setSource={(next) => client.command({ name: 'update_midi_track', args: { id, patch: { source: next } } })} />
          {sourcePlugin && sourceKey !== '' ? <PresetsMenu shell={shell} client={client} target={{ plugin: sourceKey }} disabled={disabled} /> : null}
          {sourcePlugin ? (
            <div className="chain-instrument">
              <h4>{String(sourcePlugin.name ?? 'Plug-in')}</h4>
              <InstrumentInput
                track={id}
                chosen={inputFrom}
                slot={sourceSlot}
                choices={choices}
                rack={rackIndex}
                disabled={disabled}
                send={(s) =>
                  client.command({ name: 'set_instrument_input', args: { track: id, source: s } })
                }
                position={props.position}
                subscribePosition={props.subscribePosition}
              />
              <SlotPanel command={call} health={health} signature={signature} slotKey={sourceKey} name={String(sourcePlugin.name ?? 'Plug-in')} format={String(sourcePlugin.format ?? '')} disabled={disabled} set={setPluginParam} />
              {sourceSlot && sourceSlot.state !== 'running' ? (
                <button type="button" disabled={disabled} onClick={() => void props.run(() => client.command({ name: 'reload_plugin', args: { key: sourceKey } }))}>
                  Reload {String(sourcePlugin.name ?? 'Plug-in')}
                </button>
              ) : null}
            </div>
          ) : null}
        </section>
      ) : null}
      <PresetsMenu shell={shell} client={client} chain={chainTarget(kind, id)} disabled={disabled} />
      <select
        aria-label="Add audio effect…"
        value=""
        disabled={disabled}
        onChange={(e) => {
          const k = e.currentTarget.value;
          if (k !== '') sendEffects([...effects, newEffectSpec(k)]);
        }}
      >
        <option value="">Add audio effect…</option>
        {(catalog ?? []).map((c) => (
          <option key={c.kind} value={c.kind}>
            {c.name}
          </option>
        ))}
      </select>
      <div
        ref={list}
        className={`arrange-device-list${dropAt !== null ? ' dropping' : ''}`}
        aria-label={`${name} signal chain`}
        onDragOver={(ev) => {
          if (disabled || !Array.from(ev.dataTransfer?.types ?? []).some((t) => DROP_TYPES.includes(t))) return;
          ev.preventDefault();
          if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'copy';
          const devices = list.current ? [...list.current.querySelectorAll<HTMLElement>(':scope > .effect-device')] : [];
          const at = dropIndex(
            devices.map((d) => d.getBoundingClientRect()),
            ev.clientX,
          );
          if (at !== dropAt) setDropAt(at);
        }}
        onDragLeave={(ev) => {
          const to = ev.relatedTarget as Node | null;
          if (!to || !list.current?.contains(to)) setDropAt(null);
        }}
        onDrop={(ev) => {
          if (disabled || !Array.from(ev.dataTransfer?.types ?? []).some((t) => DROP_TYPES.includes(t))) return;
          ev.preventDefault();
          onDrop(ev);
        }}
      >
        {effects.map(device)}
      </div>
      {alert ? (
        <p className="error" role="alert">
          {alert}
        </p>
      ) : null}
    </div>
  );
}

function insertAt(list: readonly EffectSpec[], item: EffectSpec, at: number | null): EffectSpec[] {
  const next = [...list];
  next.splice(at !== null && at >= 0 && at <= next.length ? at : next.length, 0, item);
  return next;
}

// MIDI devices -----------------------------------------------------------------------------

interface MidiDeviceProps {
  shell: Pick<Shell, 'command'>;
  effect: EffectSpec;
  entry: EffectInfo | null;
  first: boolean;
  disabled: boolean;
  change(next: EffectSpec): void;
  moveEarlier(): void;
  remove(): void;
  fader(effectId: string, effectLabel: string, spec: ParamSpec, stored: number, commit: (v: number) => void): ReactNode;
}

function MidiDevice(props: MidiDeviceProps) {
  const { effect, entry, disabled } = props;
  const name = entry?.name ?? String(effect.kind ?? '');
  const off = effect.bypass === true;
  const params = effect.params ?? {};
  const [presets, setPresets] = useState<MidiEffectPresetEntry[]>([]);
  const [failure, setFailure] = useState('');
  const kindText = String(effect.kind ?? '');
  useEffect(() => {
    let off = false;
    props.shell.command('midi_effect_presets', { kind: kindText }).then(
      (r) => {
        if (off) return;
        setPresets(r);
        setFailure('');
      },
      (f: unknown) => !off && setFailure(errorText(f)),
    );
    return () => {
      off = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kindText]);
  const setParam = (pid: string, v: number) => props.change({ ...effect, params: { ...params, [pid]: v } });
  return (
    <article className="midi-device" aria-label={name}>
      <header className="device-head">
        <h5>{name}</h5>
        <button type="button" aria-pressed={!off} disabled={disabled} onClick={() => props.change({ ...effect, bypass: !off })}>
          {off ? 'Enable' : 'Bypass'}
        </button>
        <button type="button" disabled={disabled || props.first} onClick={props.moveEarlier}>
          Move earlier
        </button>
        <button type="button" disabled={disabled} onClick={props.remove}>
          Remove
        </button>
      </header>
      <select
        aria-label={`${name} preset`}
        value=""
        disabled={disabled}
        onChange={(e) => {
          const p = presets[Number(e.currentTarget.value)];
          if (p) props.change({ ...effect, params: { ...p.params } });
        }}
      >
        <option value="">Preset…</option>
        {presets.map((p, i) => (
          <option key={`${p.name}:${i}`} value={String(i)}>
            {p.name}
          </option>
        ))}
      </select>
      {(entry?.params ?? []).map((spec) =>
        spec.options && spec.options.length > 0 ? (
          <label key={spec.id} className="chain-fader">
            <span>{spec.label}</span>
            <select aria-label={`${name} ${spec.label}`} value={String(Math.round(paramValue(effect, spec)))} disabled={disabled} onChange={(e) => setParam(spec.id, Number(e.currentTarget.value))}>
              {spec.options.map((o, i) => (
                <option key={i} value={String(i)}>
                  {o}
                </option>
              ))}
            </select>
          </label>
        ) : (
          props.fader('', name, spec, paramValue(effect, spec), (v) => setParam(spec.id, v))
        ),
      )}
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
    </article>
  );
}
