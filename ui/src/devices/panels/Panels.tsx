// The device panel pieces the device, chain and mixer views place: the sound source (built-in
// sound, a sampled instrument from one WAV file, a drum kit of 128 pads), the presets menu of an
// effect or a chain, the master loudness meter, a hardware insert's latency measurement and the
// external instrument of a MIDI track.

import { useEffect, useRef, useState } from 'react';
import { useCommand } from '../../document/hooks';
import { CommitSlider } from '../../controls/Slider';
import { InstrumentChooser, paramStep } from '../../controls/InstrumentChooser';
import type { DocumentClient } from '../../document/client';
import type { ChainTarget, External, InstrumentParam, LoudnessReading, SoundSource, TargetsTarget } from '../../generated/commands';
import { errorText, type Shell } from '../../shell/client';
import {
  BANKS,
  DELAY_MAX,
  PAD_FIELDS,
  PEAK_BUCKETS,
  PRESET_NAME_MAX,
  PRESET_TEXTS,
  START_BANK,
  START_PAD,
  codePoints,
  delayToStore,
  exportFileName,
  filterPresets,
  levelToStore,
  markerX,
  measured,
  meterValue,
  overZero,
  padForBank,
  pairCount,
  pairLabel,
  peakLine,
  presetListText,
  presetNameFits,
  readPads,
  presetEntries,
  roundTripText,
  sameNamePreset,
  withPad,
  type Pad,
  type PresetEntry,
} from './panelMath';
import type { Command } from '../../shell/commands';

type PanelShell = Pick<Shell, 'command' | 'openDialog' | 'saveDialog' | 'ask'>;

const WAV_FILTER = [{ name: 'Sample WAV', extensions: ['wav'] }];
const NO_PARAMS: readonly InstrumentParam[] = [];

// Sound source -----------------------------------------------------------------------------

export interface SamplePanelProps {
  shell: PanelShell;
  source: SoundSource | null;
  disabled: boolean;
  run(change: () => Promise<unknown>): unknown;
  setSource(source: SoundSource): Promise<unknown>;
}

export function SamplePanel(props: SamplePanelProps) {
  const { shell, source, disabled } = props;
  const type = source?.type;
  const [bank, setBank] = useState(START_BANK);
  const [pad, setPad] = useState(START_PAD);
  const [failure, setFailure] = useState('');
  const pads = source?.type === 'kit' ? readPads(source) : [];
  const chosenPad = pads.find((p) => p.key === pad) ?? null;
  const file = source?.type === 'sample' ? source.file : (chosenPad?.file ?? '');
  const settings: Record<string, number> = source?.type === 'sample' ? source.settings : (chosenPad?.settings ?? {});

  // The sampler's parameters, read while a sample or a kit is the source.
  const paramRead = useCommand('sample_instrument_params', {}, { enabled: type === 'sample' || type === 'kit' });
  const params = paramRead.value ?? NO_PARAMS;
  useEffect(() => {
    if (paramRead.error) setFailure(paramRead.error);
  }, [paramRead.error]);

  const setKit = (next: Pad[]) => props.setSource({ type: 'kit', pads: next });
  const loadWav = (forPad: number | null) =>
    props.run(async () => {
      const picked = await shell.openDialog({ title: forPad === null ? 'Load sample instrument' : `Load pad ${forPad} WAV`, filters: WAV_FILTER, multiple: false, directory: false });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (typeof path !== 'string' || path === '') return null;
      const stored = await shell.command('import_sample', { path });
      return forPad === null ? props.setSource({ type: 'sample', file: stored, settings: {} }) : setKit(withPad(pads, forPad, stored));
    });
  const setSetting = (id: string, v: number) =>
    props.run(() => {
      if (source?.type === 'sample') return props.setSource({ ...source, settings: { ...settings, [id]: v } });
      return setKit(pads.map((p) => (p.key === pad ? { ...p, settings: { ...p.settings, [id]: v } } : p)));
    });
  const setPadField = (id: string, v: number) => props.run(() => setKit(pads.map((p) => (p.key === pad ? { ...p, [id]: v } : p))));

  return (
    <section className="sample-panel" aria-label="Sample instrument and drum kit">
      <h4>Sound source</h4>
      <InstrumentChooser shell={shell} source={source} disabled={disabled} run={(c) => props.run(c)} setSource={props.setSource} />
      <div className="sample-actions">
        <button type="button" disabled={disabled} onClick={() => props.run(() => props.setSource({ type: 'builtIn' }))}>
          Use built-in sound
        </button>
        <button type="button" disabled={disabled} onClick={() => loadWav(null)}>
          Load sample instrument…
        </button>
        <button type="button" disabled={disabled} onClick={() => type !== 'kit' && props.run(() => props.setSource({ type: 'kit', pads: [] }))}>
          Use drum kit
        </button>
      </div>
      {type === 'kit' ? (
        <div className="drum-kit">
          <label>
            Pad bank{' '}
            <select
              value={String(bank)}
              disabled={disabled}
              onChange={(e) => {
                const b = Number(e.currentTarget.value);
                setBank(b);
                setPad(padForBank(b));
              }}
            >
              {BANKS.map((b, i) => (
                <option key={i} value={String(i)}>
                  {b.label}
                </option>
              ))}
            </select>
          </label>
          <div className="drum-pads">
            {Array.from({ length: 16 }, (_, k) => {
              const key = BANKS[bank]!.first + k;
              const loaded = pads.some((p) => p.key === key);
              return (
                <button key={key} type="button" aria-pressed={key === pad} onClick={() => setPad(key)}>
                  {key} <small>{loaded ? 'Loaded' : 'Empty'}</small>
                </button>
              );
            })}
          </div>
          <button type="button" disabled={disabled} onClick={() => loadWav(pad)}>
            {chosenPad ? `Replace pad ${pad} WAV…` : `Load pad ${pad} WAV…`}
          </button>
          {chosenPad ? (
            <>
              <button type="button" disabled={disabled} onClick={() => props.run(() => setKit(pads.filter((p) => p.key !== pad)))}>
                Remove pad sample
              </button>
              {PAD_FIELDS.map((f) => (
                <label key={f.id} className="pad-field">
                  {f.label}
                  <CommitSlider label={f.label} min={f.min} max={f.max} step={f.step} reset={0} value={chosenPad[f.id]} disabled={disabled} commit={(v) => setPadField(f.id, v)} />
                </label>
              ))}
            </>
          ) : null}
        </div>
      ) : null}
      {file !== '' ? (
        <>
          <p className="sample-file">{file}</p>
          <SampleWave file={file} settings={settings} onFailure={setFailure} />
          <div className="sample-parameters">
            {params.map((p) => {
              const v = typeof settings[p.id] === 'number' ? (settings[p.id] as number) : p.default;
              return (
                <label key={p.id}>
                  {p.label}
                  <CommitSlider label={p.label} min={p.min} max={p.max} step={paramStep(p)} reset={p.default} value={v} disabled={disabled} commit={(x) => setSetting(p.id, x)} />
                </label>
              );
            })}
          </div>
        </>
      ) : null}
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
    </section>
  );
}

function SampleWave(props: { file: string; settings: Record<string, unknown>; onFailure(text: string): void }) {
  // The file's peaks; those of a file shown before are dropped.
  const read = useCommand('sample_peaks', { file: props.file, buckets: PEAK_BUCKETS });
  const onFailure = useRef(props.onFailure);
  onFailure.current = props.onFailure;
  useEffect(() => {
    if (read.error) onFailure.current(read.error);
  }, [read.error]);
  const peaks = read.loading || read.error ? null : read.value;
  if (!peaks) return null;
  return (
    <svg className="sample-wave" role="img" aria-label={`Sample waveform, ${peaks.seconds.toFixed(2)} seconds`} viewBox="0 0 180 60" preserveAspectRatio="none">
      {peaks.min.map((lo, i) => {
        const { y1, y2 } = peakLine(lo, peaks.max[i] ?? lo);
        return <line key={i} x1={i + 0.5} x2={i + 0.5} y1={y1} y2={y2} />;
      })}
      {(['start', 'end', 'loopStart'] as const).map((id) => (
        <line key={id} className={`sample-marker sample-${id}`} x1={markerX(props.settings, id)} x2={markerX(props.settings, id)} y1={0} y2={60}>
          <title>{id}</title>
        </line>
      ))}
    </svg>
  );
}

// Presets menu -----------------------------------------------------------------------------

export interface PresetsMenuProps {
  shell: PanelShell;
  client: Pick<DocumentClient, 'command' | 'document' | 'changingDocument'>;
  /** Target mode: an effect spec reference ({track, slot}…) or a plug-in target carrying `plugin`. */
  target?: TargetsTarget | null;
  /** Chain mode: the chain reference. */
  chain?: ChainTarget | null;
  disabled?: boolean;
}

export function PresetsMenu(props: PresetsMenuProps) {
  const { shell, client } = props;
  const chainMode = !!props.chain;
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<PresetEntry[]>([]);
  const [errors, setErrors] = useState('');
  const [indexing, setIndexing] = useState(false);
  const [busy, setBusy] = useState(false);
  const [search, setSearch] = useState('');
  const [name, setName] = useState('');
  const [confirmed, setConfirmed] = useState(false);
  const [status, setStatus] = useState('');
  const [renaming, setRenaming] = useState<{ from: string; to: string } | null>(null);
  const docAtOpen = useRef<string | null>(null);
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  const targetKey = JSON.stringify(props.target ?? props.chain ?? null);
  const plugin = props.target && 'plugin' in props.target ? props.target.plugin : null;

  const read = async () => {
    setBusy(true);
    const fails: string[] = [];
    let user: PresetEntry[] = [];
    let factory: PresetEntry[] = [];
    let nowIndexing = false;
    if (chainMode) {
      try {
        const r = await shell.command('chain_presets');
        user = presetEntries(r.user, false);
        factory = presetEntries(r.factory, true);
      } catch (f) {
        fails.push(errorText(f));
      }
    } else {
      // A menu given neither a target nor a chain has nothing to list.
      const target = props.target;
      const [u, fa] = await Promise.allSettled([
        target ? shell.command('user_presets', { target }) : Promise.resolve([]),
        plugin !== null
          ? shell.command('plugin_presets', { key: plugin, refresh: false }).then((r) => ({ list: r.presets, indexing: r.indexing }))
          : target
            ? shell.command('effect_presets', { target }).then((list) => ({ list, indexing: false }))
            : Promise.resolve({ list: [], indexing: false }),
      ]);
      if (u.status === 'fulfilled') user = presetEntries(u.value, false);
      else fails.push(`User presets: ${errorText(u.reason)}`);
      if (fa.status === 'fulfilled') {
        factory = presetEntries(fa.value.list, true);
        nowIndexing = fa.value.indexing;
      } else fails.push(`Factory presets: ${errorText(fa.reason)}`);
    }
    if (gone.current) return;
    setList([...user, ...factory]);
    setErrors(fails.join(' · '));
    setIndexing(nowIndexing);
    setBusy(false);
  };

  useEffect(() => {
    if (open) void read();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, targetKey]);

  const docId = () => (client.document ? String(client.document.status.docId ?? '') : null);
  const act = async (work: () => Promise<unknown>, done?: string) => {
    setBusy(true);
    setStatus('');
    try {
      await work();
      if (done && !gone.current) setStatus(done);
    } catch (f) {
      if (!gone.current) setStatus(errorText(f));
    } finally {
      if (!gone.current) await read();
    }
  };
  const locked = props.disabled === true || busy || client.changingDocument;
  const load = (p: PresetEntry) => {
    if (locked) return;
    if (docId() !== docAtOpen.current) {
      setStatus(PRESET_TEXTS.documentChanged);
      return;
    }
    void act(async () => {
      if (props.chain) await client.command({ name: 'load_chain_preset', args: { chain: props.chain, name: p.name, factory: p.factory } });
      else if (p.factory && plugin !== null) {
        await client.command({ name: 'plugin_load_preset', args: { key: plugin, id: p.id } });
        window.dispatchEvent(new CustomEvent('ortle-plugin-preset-loaded', { detail: plugin }));
      } else if (props.target && p.factory) await client.command({ name: 'load_effect_preset', args: { target: props.target, name: p.name } });
      else if (props.target) await client.command({ name: 'load_user_preset', args: { target: props.target, name: p.name } });
    });
  };
  const save = () => {
    const trimmed = name.trim();
    if (!presetNameFits(trimmed) || locked) return;
    if (!confirmed && list.some((p) => !p.factory && sameNamePreset(p.name, trimmed))) {
      setConfirmed(true);
      return;
    }
    void act(async () => {
      if (props.chain) await shell.command('save_chain_preset', { chain: props.chain, name: trimmed });
      else if (props.target) await shell.command('save_user_preset', { target: props.target, name: trimmed });
      setName('');
      setConfirmed(false);
    });
  };
  const rename = async (from: string, to: string) => {
    const next = to.trim();
    setRenaming(null);
    if (next === '' || next === from) return;
    const clash = list.some((p) => !p.factory && p.name !== from && sameNamePreset(p.name, next));
    if (clash && !(await shell.ask(`A chain preset called "${next}" already exists. Replace it with "${from}"?`, { title: 'Rename chain preset', okLabel: 'Replace', cancelLabel: 'Cancel' }))) return;
    await act(() => shell.command('rename_chain_preset', { from, to: next, replace: clash }), `Renamed "${from}" to "${next}".`);
  };
  const remove = async (n: string) => {
    if (!(await shell.ask(`Delete the chain preset "${n}"? This can't be undone.`, { title: 'Delete chain preset', okLabel: 'Delete', cancelLabel: 'Cancel' }))) return;
    await act(() => shell.command('delete_chain_preset', { name: n }), `Deleted "${n}".`);
  };
  const exportOne = async (n: string) => {
    const path = await shell.saveDialog({ title: 'Export chain preset', defaultPath: exportFileName(n), filters: [{ name: 'Tunvale preset', extensions: ['tnvpreset'] }] });
    if (!path) return;
    await act(() => shell.command('export_chain_preset', { name: n, path }), `Exported "${n}" to ${path}.`);
  };

  const shown = filterPresets(list, search);
  const listText = presetListText({ busy, shown: shown.length, search, failed: errors !== '' });
  return (
    <details
      className="device-presets"
      data-help={chainMode ? 'chainPresets' : 'presets'}
      open={open}
      onToggle={(e) => {
        const isOpen = (e.currentTarget as HTMLDetailsElement).open;
        if (isOpen) docAtOpen.current = docId();
        setOpen(isOpen);
      }}
    >
      <summary>{chainMode ? 'Chain presets' : 'Presets'}</summary>
      {open ? (
        <div className="preset-body">
          <input type="search" aria-label="Search presets" placeholder="Search presets" value={search} onChange={(e) => setSearch(e.currentTarget.value)} />
          <button type="button" onClick={() => void read()} disabled={busy}>
            Refresh presets
          </button>
          {indexing ? <p className="muted">{PRESET_TEXTS.indexing}</p> : null}
          {errors ? (
            <p className="error" role="alert">
              {errors}
            </p>
          ) : null}
          {listText ? <p className="muted">{listText}</p> : null}
          <div className="preset-options">
            {shown.map((p) =>
              chainMode && !p.factory ? (
                <div key={`u:${p.name}`} className="chain-preset-row" role="group" aria-label={`Chain preset ${p.name}`}>
                  <button type="button" disabled={locked} onClick={() => load(p)}>
                    {p.name} <small>User</small>
                  </button>
                  {renaming?.from === p.name ? (
                    <form
                      onSubmit={(e) => {
                        e.preventDefault();
                        void rename(p.name, renaming.to);
                      }}
                    >
                      <label>
                        New name <input aria-label={`New name for ${p.name}`} value={renaming.to} onChange={(e) => setRenaming({ from: p.name, to: e.currentTarget.value })} />
                      </label>
                      <button type="submit" disabled={renaming.to.trim() === '' || codePoints(renaming.to.trim()) > PRESET_NAME_MAX}>
                        Rename
                      </button>
                      <button type="button" onClick={() => setRenaming(null)}>
                        Cancel
                      </button>
                    </form>
                  ) : (
                    <button type="button" aria-label={`Rename ${p.name}`} disabled={locked} onClick={() => setRenaming({ from: p.name, to: p.name })}>
                      Rename
                    </button>
                  )}
                  <button type="button" aria-label={`Export ${p.name}`} disabled={locked} onClick={() => void exportOne(p.name)}>
                    Export…
                  </button>
                  <button type="button" aria-label={`Delete ${p.name}`} disabled={locked} onClick={() => void remove(p.name)}>
                    Delete
                  </button>
                </div>
              ) : (
                <button key={`${p.factory ? 'f' : 'u'}:${p.id}`} type="button" disabled={locked} onClick={() => load(p)}>
                  {p.name} <small>{p.factory ? 'Factory' : 'User'}</small>
                </button>
              ),
            )}
          </div>
          <form
            className="preset-save"
            onSubmit={(e) => {
              e.preventDefault();
              save();
            }}
          >
            <label>
              Preset name{' '}
              <input
                required
                value={name}
                onChange={(e) => {
                  setName(e.currentTarget.value);
                  setConfirmed(false);
                }}
              />
            </label>
            <button type="submit" disabled={locked || !presetNameFits(name)}>
              {confirmed ? 'Replace preset' : 'Save preset'}
            </button>
            {confirmed ? (
              <p className="error" role="alert">
                {PRESET_TEXTS.saveAgain}
              </p>
            ) : null}
          </form>
          {status ? (
            <p className="muted" role="status">
              {status}
            </p>
          ) : null}
        </div>
      ) : null}
    </details>
  );
}

// Master loudness --------------------------------------------------------------------------

/** The master's loudness as the `transport` report carries it (a figure that was not finite as null). */
export type Loudness = LoudnessReading;

/** The master loudness; the reset goes through the typed client, which reads its reply as declared. */
export function MasterLoudness(props: { loudness: Loudness | null; invoke: Command<'reset_loudness'> }) {
  const l = props.loudness;
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState('');
  const value = meterValue(l?.momentary);
  return (
    <section className="mixer-strip master-loudness" aria-label="Master loudness">
      <h4>Master loudness</h4>
      <meter className="loudness-bar" aria-label="Master momentary loudness" min={-60} max={0} value={value} aria-valuetext={measured(l?.momentary, 'LUFS')} />
      <div className="loudness-scale" aria-hidden="true">
        <span>−60</span>
        <span>−30</span>
        <span>0 LUFS</span>
      </div>
      <dl>
        <dt>Momentary</dt>
        <dd>{measured(l?.momentary, 'LUFS')}</dd>
        <dt>Short-term</dt>
        <dd>{measured(l?.shortTerm, 'LUFS')}</dd>
        <dt>Integrated</dt>
        <dd>{measured(l?.integrated, 'LUFS')}</dd>
        <dt>True peak</dt>
        <dd>{measured(l?.truePeak, 'dBTP')}</dd>
      </dl>
      {overZero(l?.truePeak) ? <p className="loudness-over">True peak above 0 dBTP</p> : null}
      <button
        type="button"
        disabled={!l || busy}
        onClick={() => {
          setBusy(true);
          setFailure('');
          props.invoke('reset_loudness', {})
            .catch((f: unknown) => setFailure(`Could not reset loudness: ${errorText(f)}`))
            .finally(() => setBusy(false));
        }}
      >
        {busy ? 'Resetting…' : 'Reset loudness'}
      </button>
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
      <p className="muted">Measured since Play or Reset.</p>
    </section>
  );
}

// Hardware insert latency ------------------------------------------------------------------

export function HardwareLatency(props: { name: string; inPair: number; disabled?: boolean; command: Command<'measure_insert_latency'>; measured(frames: number): void }) {
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [failure, setFailure] = useState('');
  return (
    <div className="hardware-latency">
      <button
        type="button"
        aria-label={`Measure ${props.name} latency`}
        title="Plays a short test sweep on every output and listens for it on the insert's return"
        disabled={props.disabled || running}
        onClick={() => {
          setRunning(true);
          setFailure('');
          setStatus('Listening for the test sweep…');
          props
            .command('measure_insert_latency', { inPair: props.inPair })
            .then((r) => {
              props.measured(r.frames);
              setStatus(roundTripText(r));
            })
            .catch((f: unknown) => {
              setStatus('');
              setFailure(errorText(f));
            })
            .finally(() => setRunning(false));
        }}
      >
        {running ? 'Measuring…' : 'Measure latency'}
      </button>
      <p className="muted">Plays a short test sweep through the gear ({pairLabel(props.inPair)}).</p>
      {status ? <p role="status">{status}</p> : null}
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
    </div>
  );
}

// External instrument ----------------------------------------------------------------------

export interface ExternalInstrumentProps {
  source: SoundSource | null;
  /** The tab track's index in the song (the engine's track order). */
  track: number;
  disabled?: boolean;
  command: Command<'audio_status' | 'measure_external_latency'>;
  run(change: () => Promise<unknown>): unknown;
  setSource(source: SoundSource): Promise<unknown>;
}

export function ExternalInstrument(props: ExternalInstrumentProps) {
  const s = props.source;
  const [measuring, setMeasuring] = useState(false);
  const [status, setStatus] = useState('');
  const [failure, setFailure] = useState('');
  const isExternal = s?.type === 'external';
  // The interface's input pairs, read while the source is an external instrument.
  const audio = useCommand('audio_status', {}, { enabled: isExternal });
  const pairs = audio.value ? pairCount(audio.value.inputChannels) : 0;
  if (!s) return null;
  if (s.type === 'midiOut') {
    return (
      <div className="external-instrument">
        <button type="button" disabled={props.disabled} onClick={() => props.run(() => props.setSource({ type: 'external', port: s.port, channel: s.channel, input: 0, latency: 0, gainDb: 0 }))}>
          Return its audio (external instrument)
        </button>
        <p className="muted">For a hardware synth or drum module cabled back into your interface: its sound joins the mix and effects, in time.</p>
      </div>
    );
  }
  if (s.type !== 'external') return null;
  const input = s.input;
  const latency = s.latency;
  // The back end writes a level that is not a finite number as null: it shows as 0 dB.
  const gain = s.gainDb ?? 0;
  const set = (patch: Partial<External>) => props.run(() => props.setSource({ ...s, ...patch }));
  const options = Array.from({ length: pairs }, (_, p) => p);
  if (pairs > 0 && input >= pairs) options.push(input);
  return (
    <fieldset className="external-instrument" disabled={measuring}>
      <legend>External instrument · {s.port}</legend>
      <label>
        Returns on{' '}
        <select aria-label="External instrument return" value={String(input)} disabled={props.disabled} onChange={(e) => set({ input: Number(e.currentTarget.value) })}>
          {(options.length > 0 ? options : [input]).map((p) => (
            <option key={p} value={String(p)}>
              {pairLabel(p)}
              {pairs > 0 && p >= pairs ? ' · unavailable' : ''}
            </option>
          ))}
        </select>
      </label>
      <label>
        Delay (frames){' '}
        <input
          key={`delay-${latency}`}
          type="number"
          aria-label="External instrument delay"
          min={0}
          max={DELAY_MAX}
          step={1}
          defaultValue={latency}
          disabled={props.disabled}
          onBlur={(e) => {
            const v = delayToStore(e.currentTarget.value, latency);
            if (v !== null) set({ latency: v });
          }}
        />
      </label>
      <label>
        Level (dB){' '}
        <input
          key={`gain-${gain}`}
          type="number"
          aria-label="External instrument level"
          min={-60}
          max={24}
          step={0.5}
          defaultValue={gain}
          disabled={props.disabled}
          onBlur={(e) => {
            const v = levelToStore(Number(e.currentTarget.value), gain);
            if (v !== null && e.currentTarget.value.trim() !== '') set({ gainDb: v });
          }}
        />
      </label>
      <button
        type="button"
        title="Plays one middle C on the instrument and times its sound coming back. Keep quiet for a moment."
        disabled={props.disabled}
        onClick={() => {
          setMeasuring(true);
          setFailure('');
          setStatus('Listening for the instrument…');
          props
            .command('measure_external_latency', { track: props.track, inPair: input })
            .then(async (frames) => {
              await props.setSource({ ...s, latency: Math.min(DELAY_MAX, Math.max(0, Math.round(frames))) });
              setStatus(`Measured ${frames} frames.`);
            })
            .catch((f: unknown) => {
              setStatus('');
              setFailure(errorText(f));
            })
            .finally(() => setMeasuring(false));
        }}
      >
        Measure latency
      </button>
      <button type="button" disabled={props.disabled} onClick={() => props.run(() => props.setSource({ type: 'midiOut', port: s.port, channel: s.channel }))}>
        MIDI out only
      </button>
      <p className="muted">Measure plays one middle C and times its sound coming back: keep quiet for a moment. Exports use the built-in sound.</p>
      {status ? <p role="status">{status}</p> : null}
      {failure ? (
        <p className="error" role="alert">
          {failure}
        </p>
      ) : null}
    </fieldset>
  );
}
