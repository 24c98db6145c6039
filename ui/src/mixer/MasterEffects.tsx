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
import type { ArrangementReply, EffectSpec, NamedPreset } from '../generated/commands';
import { commandByName } from '../shell/commands';
import type { TransportStore } from '../transport/store';
import { finishFirst, GONE, importedText, LIMITER_THERE, nameCounter, NAME_USED, NO_CONTROLS, presetFileName, renameClash, replaced, sameName, SONG_CHANGED, validName, type PresetVerb } from './presets';

export const PRESET_LIBRARY_CHANGED = 'tunvale-preset-library-changed';

export interface MasterEffectsProps {
  shell: Shell;
  client: DocumentClient;
  song: Song;
  mirror: ArrangementMirror;
  transport: TransportStore;
  keys?: KeyStore;
  onError(text: string): void;
}

/** The master chain of the store's arrangement, as the panel's records (copies: the panel patches them). */
function masterEffectsOf(arrangement: ArrangementReply): EffectSpec[] {
  return (arrangement.master?.effects ?? []).map((e) => ({ ...e }));
}

/** One operation of the panel at a time; the others are refused with their sentence. */
class PanelLock {
  running = false;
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

interface Entry {
  name: string;
  factory: boolean;
}

const namesOf = (presets: readonly NamedPreset[]): string[] => presets.map((p) => p.name);

interface PresetBoxProps {
  shell: Shell;
  client: DocumentClient;
  effect: EffectSpec;
  effects: EffectSpec[];
  lock: PanelLock;
  disabled: boolean;
  revision: number;
  songKey: number | null;
  reread(): void;
}

function PresetBox(props: PresetBoxProps) {
  const { shell, client, effect } = props;
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<Entry[] | null>(null);
  const [listState, setListState] = useState<'idle' | 'reading' | 'failed'>('idle');
  const [listError, setListError] = useState('');
  const [name, setName] = useState('');
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState('');
  const [ask, setAsk] = useState<null | 'replace' | 'delete' | 'rename'>(null);
  const [rename, setRename] = useState('');
  const [note, setNote] = useState('');
  const [alert, setAlert] = useState('');
  const [bump, setBump] = useState(0);
  const generation = useRef(0);
  const pick = useRef<string | null>(null);
  const nameField = useRef<HTMLInputElement | null>(null);
  const renameButton = useRef<HTMLButtonElement | null>(null);
  const deleteButton = useRef<HTMLButtonElement | null>(null);
  const id = String(effect.id ?? '');
  const store = useWindowStore();
  /** The effect's place in the master chain, looked up in the store's arrangement after its last reads right before each command. */
  const target = async () => {
    const { arrangement } = await store.settled();
    const index = arrangement === null ? -1 : masterEffectsOf(arrangement).findIndex((e) => e.id === id);
    if (index < 0) throw new Error(GONE);
    return { master: index };
  };

  // Replies that arrive after the effect, the song or the revision changed are dropped.
  useEffect(() => {
    generation.current++;
  }, [id, props.songKey, props.revision]);

  useEffect(() => {
    if (!open) return;
    const gen = ++generation.current;
    setListState('reading');
    void target().then((t) => Promise.all([shell.command('user_presets', { target: t }), shell.command('effect_presets', { target: t })])).then(
      ([user, factory]) => {
        if (gen !== generation.current) return;
        const list = [...namesOf(user).map((n) => ({ name: n, factory: false })), ...namesOf(factory).map((n) => ({ name: n, factory: true }))];
        setEntries(list);
        setListState('idle');
        if (pick.current !== null) {
          const chosen = list.find((e) => !e.factory && sameName(e.name, pick.current!));
          setSelected(chosen ? `u:${chosen.name}` : '');
          pick.current = null;
        }
      },
      (f: unknown) => {
        if (gen !== generation.current) return;
        setListState('failed');
        setListError(errorText(f));
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, id, props.songKey, props.revision, bump]);

  useEffect(() => {
    const on = () => setBump((b) => b + 1);
    window.addEventListener(PRESET_LIBRARY_CHANGED, on);
    return () => window.removeEventListener(PRESET_LIBRARY_CHANGED, on);
  }, []);

  /** One operation at a time, and none while the document changes. */
  const guarded = async (verb: PresetVerb, work: () => Promise<void>) => {
    if (props.lock.running || client.changingDocument) {
      setAlert(finishFirst(verb));
      return;
    }
    props.lock.running = true;
    try {
      await work();
    } finally {
      props.lock.running = false;
    }
  };
  const changed = () => {
    window.dispatchEvent(new Event(PRESET_LIBRARY_CHANGED));
  };

  const save = (confirmed: boolean) =>
    guarded('saving', async () => {
      setAlert('');
      const trimmed = name.trim();
      try {
        const t = await target();
        const saved = namesOf(await shell.command('user_presets', { target: t }));
        if (!confirmed && replaced(trimmed, saved) !== null) {
          setAsk('replace');
          return;
        }
        setAsk(null);
        await client.command({ name: 'save_user_preset', args: { target: t, name: trimmed } });
        setNote(`Preset saved: ${trimmed}`);
        setSearch('');
        pick.current = trimmed;
        setBump((b) => b + 1);
        changed();
      } catch (f) {
        setAlert(`Could not save preset: ${f instanceof Error ? f.message : errorText(f)}`);
      }
    });

  const chosen = selected.startsWith('u:') || selected.startsWith('f:') ? { factory: selected.startsWith('f:'), name: selected.slice(2) } : null;
  const load = () => {
    if (!chosen) return;
    void target()
      .then((t) => client.command({ name: chosen.factory ? 'load_effect_preset' : 'load_user_preset', args: { target: t, name: chosen.name } }))
      .then(props.reread, (f: unknown) => setAlert(`Could not load preset: ${f instanceof Error ? f.message : errorText(f)}`));
  };
  const exportOne = () =>
    guarded('exporting', async () => {
      if (!chosen || chosen.factory) return;
      const song = props.songKey;
      const path = await shell.saveDialog({ title: 'Export preset', defaultPath: presetFileName(chosen.name), filters: [{ name: 'Tunvale preset', extensions: ['tnvpreset'] }] }).catch(() => null);
      if (typeof path !== 'string' || path === '') return;
      if ((client.document?.status.docId ?? null) !== song) {
        setAlert(SONG_CHANGED);
        return;
      }
      try {
        await client.command({ name: 'export_user_preset', args: { target: await target(), name: chosen.name, path } });
        setNote(`Preset exported: ${chosen.name}`);
      } catch (f) {
        setAlert(`Could not export preset: ${f instanceof Error ? f.message : errorText(f)}`);
      }
    });
  const doRename = () =>
    guarded('renaming', async () => {
      if (!chosen || chosen.factory) return;
      const to = rename.trim();
      if (renameClash(chosen.name, to, (entries ?? []).map((e) => e.name))) {
        setAlert(NAME_USED);
        return;
      }
      try {
        await client.command({ name: 'rename_user_preset', args: { target: await target(), from: chosen.name, to, replace: false } });
        setNote(`Preset renamed: ${to}`);
        setAsk(null);
        pick.current = to;
        setBump((b) => b + 1);
        changed();
        renameButton.current?.focus();
      } catch (f) {
        setAlert(`Could not rename preset: ${f instanceof Error ? f.message : errorText(f)}`);
      }
    });
  const doDelete = () =>
    guarded('deleting', async () => {
      if (!chosen || chosen.factory) return;
      try {
        await client.command({ name: 'delete_user_preset', args: { target: await target(), name: chosen.name } });
        setNote(`Preset deleted: ${chosen.name}`);
        setAsk(null);
        setSelected('');
        setBump((b) => b + 1);
        changed();
      } catch (f) {
        setAlert(`Could not delete preset: ${f instanceof Error ? f.message : errorText(f)}`);
      }
    });

  const escapeTo = (el: React.RefObject<HTMLElement | null>) => (e: React.KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    setAsk(null);
    el.current?.focus();
  };

  const shownEntries = (entries ?? []).filter((e) => search === '' || e.name.toLowerCase().includes(search.toLowerCase()));
  const locked = props.disabled;
  const renameOk = validName(rename) && !!chosen && rename.trim() !== chosen.name;
  return (
    <div className="master-presets">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        Presets
      </button>
      {open ? (
        <div className="master-presets-body">
          {listState === 'reading' ? <p role="status">Reading presets…</p> : null}
          {listState === 'failed' ? (
            <p role="alert">
              Could not read presets: {listError}{' '}
              <button type="button" onClick={() => setBump((b) => b + 1)}>
                Retry presets
              </button>
            </p>
          ) : null}
          <label>
            Preset name{' '}
            <input
              ref={nameField}
              value={name}
              disabled={locked}
              onChange={(e) => setName(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.nativeEvent.isComposing && !e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && validName(name) && ask !== 'replace') {
                  e.preventDefault();
                  void save(false);
                }
              }}
            />
          </label>
          <span className="preset-counter">{nameCounter(name)}</span>
          <button type="button" disabled={locked || !validName(name) || ask === 'replace'} onClick={() => void save(false)}>
            Save preset
          </button>
          {ask === 'replace' ? (
            <div role="group" aria-label="Replace saved preset" onKeyDown={escapeTo(nameField)}>
              <p>A preset named “{name.trim()}” already exists. Replace its saved settings?</p>
              <button type="button" onClick={() => void save(true)}>
                Replace preset
              </button>
              <button
                type="button"
                onClick={() => {
                  setAsk(null);
                  nameField.current?.focus();
                }}
              >
                Cancel replacement
              </button>
            </div>
          ) : null}
          {entries && entries.length === 0 && listState === 'idle' ? <p className="muted">No saved or factory presets for this effect.</p> : null}
          {entries && entries.length > 0 ? (
            <>
              <label>
                Search presets{' '}
                <input
                  value={search}
                  onChange={(e) => {
                    setSearch(e.currentTarget.value);
                    setSelected('');
                  }}
                />
              </label>
              <span>{shownEntries.length > 0 ? `${shownEntries.length} of ${entries.length} presets` : 'No matching presets.'}</span>
              <label>
                Effect preset{' '}
                <select value={selected} disabled={locked} onChange={(e) => setSelected(e.currentTarget.value)}>
                  <option value="">Choose a preset…</option>
                  <optgroup label="Your presets">
                    {shownEntries
                      .filter((e) => !e.factory)
                      .map((e) => (
                        <option key={`u:${e.name}`} value={`u:${e.name}`}>
                          {e.name}
                        </option>
                      ))}
                  </optgroup>
                  <optgroup label="Factory">
                    {shownEntries
                      .filter((e) => e.factory)
                      .map((e) => (
                        <option key={`f:${e.name}`} value={`f:${e.name}`}>
                          {e.name}
                        </option>
                      ))}
                  </optgroup>
                </select>
              </label>
              <button type="button" disabled={locked || !chosen} onClick={load}>
                Load preset
              </button>
            </>
          ) : null}
          {chosen && !chosen.factory ? (
            <div className="preset-actions">
              <button type="button" disabled={locked} onClick={() => void exportOne()}>
                Export saved preset…
              </button>
              <button
                type="button"
                ref={renameButton}
                disabled={locked}
                onClick={() => {
                  setRename(chosen.name);
                  setAsk('rename');
                }}
              >
                Rename saved preset…
              </button>
              <button type="button" ref={deleteButton} disabled={locked} onClick={() => setAsk('delete')}>
                Delete saved preset…
              </button>
            </div>
          ) : null}
          {ask === 'rename' && chosen ? (
            <form
              aria-label="Rename saved preset"
              onKeyDown={escapeTo(renameButton)}
              onSubmit={(e) => {
                e.preventDefault();
                if (renameOk) void doRename();
              }}
            >
              <label>
                New preset name <input value={rename} onChange={(e) => setRename(e.currentTarget.value)} />
              </label>
              <span className="preset-counter">{nameCounter(rename)}</span>
              <button type="submit" disabled={!renameOk}>
                Rename preset
              </button>
              <button
                type="button"
                onClick={() => {
                  setAsk(null);
                  renameButton.current?.focus();
                }}
              >
                Cancel rename
              </button>
            </form>
          ) : null}
          {ask === 'delete' && chosen ? (
            <div role="group" aria-label="Confirm preset deletion" onKeyDown={escapeTo(deleteButton)}>
              <p>Delete “{chosen.name}” from your saved presets? This cannot be undone. The effect&apos;s current settings stay unchanged.</p>
              <button type="button" onClick={() => void doDelete()}>
                Delete preset
              </button>
              <button
                type="button"
                onClick={() => {
                  setAsk(null);
                  deleteButton.current?.focus();
                }}
              >
                Cancel deletion
              </button>
            </div>
          ) : null}
          {note ? <p role="status">{note}</p> : null}
          {alert ? <p role="alert">{alert}</p> : null}
        </div>
      ) : null}
    </div>
  );
}
