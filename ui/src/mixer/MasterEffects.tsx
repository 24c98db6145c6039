// The master effects panel at the end of the mixer row: the master chain with bypass buttons,
// parameter knobs and graphs, the limiter's gain reduction, a preset box per built-in effect, the
// chain preset menu and the preset import. Every command looks the effect's index up again by
// its id right before it goes, so a stale panel cannot hit another effect.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useCatalogue, useStore, useWindowStore } from '../document/hooks';
import { catalogEntry, effectName, paramValue, eqShownParams, type EffectInfo } from '../devices/catalog';
import { ParameterKnob } from '../devices/controls/Controls';
import { AmpGraph, CompressorGraph, EqBands, EqGraph } from '../devices/graphs/Graphs';
import { PresetsMenu } from '../devices/panels/Panels';
import type { DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import type { KeyStore } from '../keys/store';
import type { ArrangementMirror } from '../mirror/mirror';
import { errorText, type Shell } from '../shell/client';
import type { EffectSpec } from '../generated/commands';
import { commandByName } from '../shell/commands';
import type { TransportStore } from '../transport/store';
import { GONE, importedText, LIMITER_THERE, NO_CONTROLS } from './presets';
import { masterEffectsOf, PanelLock, PRESET_LIBRARY_CHANGED } from './masterChain';
import { PresetBox } from './PresetBox';

export { PRESET_LIBRARY_CHANGED } from './masterChain';

export interface MasterEffectsProps {
  shell: Shell;
  client: DocumentClient;
  song: Song;
  mirror: ArrangementMirror;
  transport: TransportStore;
  keys?: KeyStore;
  onError(text: string): void;
}

export function MasterEffects(props: MasterEffectsProps) {
  const { shell, client } = props;
  const [effects, setEffects] = useState<EffectSpec[] | null>(null);
  const catalog = useCatalogue('effect_catalog', []);
  const [failure, setFailure] = useState('');
  const [revision, setRevision] = useState(0);
  const [lock] = useState(() => new PanelLock());
  useSyncExternalStore(
    (l) => client.subscribe(l),
    () => client.version,
  );

  // The master chain from the store's arrangement, which the store reads again after every
  // change that moved it (this window's, or another's it was told of).
  const store = useWindowStore();
  const arrangement = useStore((s) => s.arrangement);
  const [refreshing, setRefreshing] = useState(false);
  const reading = arrangement === null || refreshing;
  useEffect(() => {
    if (arrangement === null) return;
    setEffects(masterEffectsOf(arrangement));
    setFailure('');
  }, [arrangement]);
  /** Reads the arrangement again through the store ("Refresh master effects"). */
  const read = () => {
    setRefreshing(true);
    void store.readParts(['arrangement']).finally(() => setRefreshing(false));
  };

  const changing = client.changingDocument;
  const disabled = reading || failure !== '' || changing;

  /** The master chain once the store's reads after the last change are in. */
  const currentChain = async (): Promise<EffectSpec[]> => {
    const { arrangement: now } = await store.settled();
    if (now === null) throw new Error(GONE);
    return masterEffectsOf(now);
  };

  /** The effect's index now, in the store's arrangement after its last reads; refuses when it is gone. */
  const freshIndex = async (id: string): Promise<{ list: EffectSpec[]; index: number }> => {
    const list = await currentChain();
    const index = list.findIndex((e) => e.id === id);
    if (index < 0) throw new Error(GONE);
    return { list, index };
  };
  const chainChange = async (work: () => Promise<EffectSpec[] | null>) => {
    try {
      const next = await work();
      // The new stamp reads the master chain again (and the store the arrangement).
      if (next) await client.command({ name: 'set_master_effects', args: { effects: next } });
    } catch (f) {
      setFailure(f instanceof Error ? f.message : errorText(f));
    }
  };

  const bypass = (effect: EffectSpec) =>
    void chainChange(async () => {
      const { list, index } = await freshIndex(String(effect.id));
      return list.map((e, i) => (i === index ? { ...e, bypass: e.bypass !== true } : e));
    });

  const limiterEntry = catalogEntry(catalog, 'master.limiter');
  const hasLimiter = (effects ?? []).some((e) => e.kind === 'master.limiter');
  const addLimiter = () =>
    void chainChange(async () => {
      const list = await currentChain();
      if (list.some((e) => e.kind === 'master.limiter')) throw new Error(LIMITER_THERE);
      const params: Record<string, number> = {};
      for (const p of limiterEntry?.params ?? []) params[p.id] = p.default ?? p.min;
      return [...list, { id: '', kind: 'master.limiter', bypass: false, params }];
    });

  const setParam = async (effect: EffectSpec, param: string, value: number) => {
    const { index } = await freshIndex(String(effect.id));
    await client.run({ name: 'set_master_effect_param', args: { slot: index, param, value } });
    setEffects((list) => (list ? list.map((e) => (e.id === effect.id ? { ...e, params: { ...e.params, [param]: value } } : e)) : list));
  };


  const hasEq = (effects ?? []).some((e) => e.kind === 'eq.parametric');
  return (
    <section className={`master-effects${hasEq ? ' has-eq' : ''}`} aria-label="Master effects">
      <header className="master-effects-head">
        <h3>Master effects</h3>
        <PresetsMenu shell={shell} client={client} chain={{ master: true }} disabled={disabled} />
        <PresetImport shell={shell} bump={() => setRevision((r) => r + 1)} />
        <button type="button" onClick={read} disabled={reading}>
          Refresh master effects
        </button>
      </header>
      {reading ? <p role="status">Reading master effects…</p> : null}
      {failure ? <p role="alert">Master effects unavailable: {failure}</p> : null}
      {effects && effects.length === 0 ? <p className="muted">No master effects.</p> : null}
      {effects && !hasLimiter && limiterEntry ? (
        <button type="button" disabled={disabled} onClick={addLimiter}>
          Add master limiter
        </button>
      ) : null}
      {(effects ?? []).map((effect, i) => {
        const entry = catalogEntry(catalog, effect.kind);
        const name = effectName(effect, catalog);
        const bypassed = effect.bypass === true;
        const plugin = effect.kind === 'plugin' || Boolean(effect.plugin);
        const params = effect.params ?? {};
        const graph = { params, bypass: bypassed, entry, disabled, invoke: commandByName(shell), setOne: (id: string, v: number) => setParam(effect, id, v) };
        return (
          <section key={`${i}-${String(effect.id)}`} className="master-effect" aria-label={name}>
            <h4>
              {name}
              {bypassed ? ' · Bypassed' : ''}
            </h4>
            <button type="button" aria-pressed={bypassed} aria-label={`Bypass ${name}`} disabled={disabled} onClick={() => bypass(effect)}>
              {bypassed ? 'Bypassed' : 'Bypass'}
            </button>
            {plugin ? (
              effect.plugin?.state ? (
                <PresetsMenu shell={shell} client={client} target={{ plugin: effect.plugin.state }} disabled={disabled} />
              ) : null
            ) : (
              <PresetBox shell={shell} client={client} effect={effect} effects={effects ?? []} lock={lock} disabled={disabled} revision={revision} songKey={client.document?.status.docId ?? null} reread={read} />
            )}
            {effect.kind === 'master.limiter' ? <GainReduction transport={props.transport} effect={String(effect.id)} bypassed={bypassed} /> : null}
            {!entry ? (
              plugin ? null : <p className="muted">{NO_CONTROLS}</p>
            ) : effect.kind === 'eq.parametric' ? (
              <EqFace graph={graph} entry={entry} name={name} effect={effect} disabled={disabled} set={(id, v) => setParam(effect, id, v)} />
            ) : (
              <>
                {effect.kind === 'dyn.compressor' ? <CompressorGraph {...graph} /> : null}
                {effect.kind === 'amp.amp' ? <AmpGraph {...graph} /> : null}
                <div className="effect-parameters">
                  {entry.params.map((spec) => (
                    <ParameterKnob key={spec.id} spec={spec} label={`${name} ${spec.label}`} value={paramValue(effect, spec)} disabled={disabled} set={(v) => setParam(effect, spec.id, v)} />
                  ))}
                </div>
              </>
            )}
          </section>
        );
      })}
    </section>
  );
}

/** The limiter's gain reduction, following the snapshots alone (the panel does not re-render 30 times a second). */
function GainReduction(props: { transport: TransportStore; effect: string; bypassed: boolean }) {
  const text = useSyncExternalStore(
    (l) => props.transport.subscribe('position', l),
    () => {
      const position = props.transport.position;
      const r = position?.masterReadouts?.find((x) => x.effect === props.effect);
      if (position?.playing && !props.bypassed && typeof r?.value === 'number' && Number.isFinite(r.value)) return `Gain reduction: ${r.value.toFixed(1)} dB`;
      return 'Gain reduction: —';
    },
  );
  return <p className="master-readout">{text}</p>;
}

function EqFace(props: { graph: React.ComponentProps<typeof EqGraph> extends infer P ? Omit<P & object, 'band' | 'selectBand'> : never; entry: EffectInfo; name: string; effect: EffectSpec; disabled: boolean; set(id: string, v: number): Promise<unknown> }) {
  const [band, setBand] = useState(0);
  const params = props.effect.params ?? {};
  return (
    <>
      <EqGraph {...(props.graph as React.ComponentProps<typeof EqGraph>)} band={band} selectBand={setBand} />
      <EqBands params={params} entry={props.entry} band={band} selectBand={setBand} disabled={props.disabled} />
      <div className="effect-parameters">
        {eqShownParams(props.entry.params, band).map((spec) => (
          <ParameterKnob key={spec.id} spec={spec} label={`${props.name} ${spec.label}`} value={paramValue(props.effect, spec)} disabled={props.disabled} set={(v) => props.set(spec.id, v)} />
        ))}
      </div>
    </>
  );
}

function PresetImport(props: { shell: Shell; bump(): void }) {
  const [busy, setBusy] = useState(false);
  const [lines, setLines] = useState<string[]>([]);
  const [error, setError] = useState('');
  const running = useRef(false);
  const run = async () => {
    if (running.current) return;
    running.current = true;
    setError('');
    setLines([]);
    try {
      const chosen = await props.shell.openDialog({ title: 'Import preset', multiple: false, directory: false, filters: [{ name: 'Tunvale preset', extensions: ['tnvpreset'] }] });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path !== 'string' || path === '') return;
      setBusy(true);
      const reply = await props.shell.command('import_preset', { path });
      setLines(importedText(reply));
      props.bump();
      window.dispatchEvent(new Event(PRESET_LIBRARY_CHANGED));
    } catch (f) {
      setError(`Could not import preset: ${errorText(f)}`);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <div className="preset-import">
      <button type="button" onClick={() => void run()}>
        Import preset…
      </button>
      {busy ? <span role="status">Importing preset…</span> : null}
      {lines.map((l) => (
        <p key={l} role="status">
          {l}
        </p>
      ))}
      {error ? <p role="alert">{error}</p> : null}
    </div>
  );
}
