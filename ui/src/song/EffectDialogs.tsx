// Track Effects, Effect Automation, the note velocity form, Export MIDI, Export Text and Drum Key
// Numbers: what changes at one space of a tab track, and the song written out.

import { useEffect, useState, type KeyboardEvent } from 'react';
import { useCatalogue, useCommand } from '../document/hooks';
import { useCatalogueFailure } from '../controls/catalogueFailure';
import type { Song, SongNote } from '../document/types';
import type { EditOperation, Reply, SetVelocity } from '../generated/commands';
import type { Perform } from './WordDialogs';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { savedText } from '../shell/notices';
import type { Cursor } from '../tab/cursor';
import { isError, wholeNumber } from './checks';
import {
  CONTROLLERS,
  effectChoices,
  effectEdits,
  exportTitle,
  noteVelocity,
  offeredParams,
  openEffects,
  pluginParams,
  pointValue,
  tick,
  type EffectChoice,
  type EffectKind,
  type EffectsForm,
  type EffectsTab,
  type ParamSpec,
} from './effects';
import { DialogTapButton, SongDialogFrame, useEditSender } from './frame';
import { DRUM_KITS, GM_PROGRAMS } from './generalMidi';

export interface TrackEffectsProps {
  song: Song;
  cursor: Cursor;
  apply(edits: EditOperation[]): Promise<unknown>;
  close(): void;
  tab: EffectsTab | null;
  check: EffectKind | null;
  used(kind: EffectKind): void;
  /** The key names of `tab.trackEffects` and `tab.trackEffectsLast`, which switch tabs here. */
  switchKeys?(e: KeyboardEvent): boolean;
}

export function TrackEffectsDialog(props: TrackEffectsProps) {
  const { song, cursor } = props;
  const [opened] = useState(() => openEffects(song, cursor, props.check, props.tab));
  const [form, setForm] = useState<EffectsForm>(opened.form);
  const [tab, setTab] = useState<EffectsTab>(opened.tab);
  const sender = useEditSender(props.apply, props.close);
  const track = song.tracks[cursor.track];
  const drums = track?.percussion === true;
  const set = (kind: EffectKind, value: string) => setForm((f) => ({ ...f, values: { ...f.values, [kind]: value } }));
  const box = (kind: EffectKind, label: string) => (
    <label className="check">
      <input type="checkbox" checked={form.ticked[kind]} onChange={(e) => setForm((f) => tick(f, kind, e.currentTarget.checked))} /> {label}
    </label>
  );
  const number = (kind: EffectKind, label: string, min: number, max: number) => (
    <input type="number" aria-label={label} min={min} max={max} disabled={!form.ticked[kind]} value={form.values[kind]} onChange={(e) => set(kind, e.currentTarget.value)} />
  );
  const submit = () => {
    const built = effectEdits(cursor.track, cursor.s, form, opened.present);
    if ('error' in built) return sender.setError(built.error);
    for (const kind of built.used) props.used(kind);
    sender.send({ edits: built.edits });
  };
  const programs: Array<[number, string]> = drums ? [...DRUM_KITS] : GM_PROGRAMS.map((name, i) => [i, name]);
  return (
    <SongDialogFrame
      id="effects-dialog"
      eyebrow={`TRACK ${cursor.track + 1} · SPACE ${cursor.s + 1}`}
      title="Track Effects"
      wide
      error={sender.error}
      busy={sender.busy}
      close={props.close}
      onSubmit={submit}
      onKeyDown={(e) => {
        if (e.target instanceof HTMLSelectElement) return;
        if (props.switchKeys?.(e)) {
          e.preventDefault();
          setTab((t) => (t === 'general' ? 'controllers' : 'general'));
        }
      }}
    >
      <div role="tablist" aria-label="Track effects" className="dialog-tabs">
        <button type="button" role="tab" aria-selected={tab === 'general'} onClick={() => setTab('general')}>
          General
        </button>
        <button type="button" role="tab" aria-selected={tab === 'controllers'} onClick={() => setTab('controllers')}>
          MIDI Controllers
        </button>
      </div>
      {tab === 'general' ? (
        <div role="tabpanel" className="effect-rows">
          <div className="effect-row">
            {box('tempo', 'Tempo (all tracks)')}
            {number('tempo', 'Tempo value', 30, 500)}
            {form.ticked.tempo ? <DialogTapButton onTempo={(bpm) => set('tempo', String(bpm))} /> : null}
          </div>
          <div className="effect-row">
            {box('instrument', 'Instrument')}
            <select aria-label="Instrument value" disabled={!form.ticked.instrument} value={form.values.instrument} onChange={(e) => set('instrument', e.currentTarget.value)}>
              {programs.map(([p, name]) => (
                <option key={p} value={String(p)}>
                  {p} - {name}
                </option>
              ))}
            </select>
          </div>
          {form.ticked.instrument ? (
            <div className="effect-row indent">
              <label className="check">
                <input type="checkbox" checked={form.letsRing} onChange={(e) => setForm({ ...form, letsRing: e.currentTarget.checked })} /> Let Notes Ring
              </label>
              <label className="check">
                <input type="checkbox" checked={form.selectBank} onChange={(e) => setForm({ ...form, selectBank: e.currentTarget.checked })} /> Select Bank
              </label>
              <input type="number" aria-label="Bank value" min={0} max={127} disabled={!form.selectBank} value={form.bank} onChange={(e) => setForm({ ...form, bank: e.currentTarget.value })} />
            </div>
          ) : null}
          <div className="effect-row">
            {box('volume', 'Volume')}
            {number('volume', 'Volume value', 0, 127)}
          </div>
          <div className="effect-row">
            {box('strokeDown', 'Stroke Down')}
            {box('strokeUp', 'Stroke Up')}
          </div>
        </div>
      ) : (
        <div role="tabpanel" className="effect-rows">
          {CONTROLLERS.map((c) => (
            <div className="effect-row" key={c.kind}>
              {box(c.kind, c.label)}
              {number(c.kind, `${c.label} value`, c.min, c.max)}
            </div>
          ))}
        </div>
      )}
    </SongDialogFrame>
  );
}

// Effect Automation ------------------------------------------------------------------------------

type Point = NonNullable<Song['tracks'][number]['automation']>[number];

export function AutomationPointDialog(props: { song: Song; cursor: Cursor; command: Perform; close(): void }) {
  const { song, cursor } = props;
  const track = song.tracks[cursor.track];
  const [choices, setChoices] = useState<EffectChoice[] | null>(null);
  const [effect, setEffect] = useState('');
  const [param, setParam] = useState('');
  const [value, setValue] = useState('');
  const [ramp, setRamp] = useState(false);
  const [filter, setFilter] = useState('');
  const [reading, setReading] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useFocusTrap(true);
  const points: Point[] = track?.automation ?? [];
  const here = points.filter((p) => p.s === cursor.s);
  const pointFor = (e: string, p: string) => here.find((x) => String(x.effect) === e && String(x.param) === p) ?? null;
  const fill = (e: string, spec: ParamSpec | undefined) => {
    if (!spec) {
      setParam('');
      setValue('');
      setRamp(false);
      return;
    }
    setParam(spec.id);
    const existing = pointFor(e, spec.id);
    setValue(String(existing ? existing.value : spec.default));
    setRamp(existing ? existing.ramp === true : false);
  };

  // The effects: the track's from the project settings (read on opening and again for another
  // track), the built-in ones' parameters from the window's catalogue.
  const project = useCommand('project_settings', {}, { key: cursor.track });
  const catalog = useCatalogue('effect_catalog');
  const catalogFailure = useCatalogueFailure('effect_catalog');
  const loadError = project.error || catalogFailure;
  useEffect(() => setChoices(null), [cursor.track]);
  useEffect(() => {
    if (project.loading || project.error || !project.value || !catalog) return;
    const list = effectChoices(project.value, cursor.track, catalog);
    setChoices(list);
    const first = list[0];
    setEffect(first?.id ?? '');
    if (first) void choose(first, list);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [project.value, project.loading, project.error, catalog]);

  const choose = async (choice: EffectChoice, list: EffectChoice[], keep = '') => {
    setEffect(choice.id);
    setFilter('');
    setError('');
    let params = choice.params;
    if (params === null && choice.plugin) {
      setReading("Reading the plugin's parameters…");
      try {
        // The studio's runner reads the reply against its declared type (the store's client).
        params = pluginParams((await props.command('plugin_params', { key: choice.plugin })) as Reply['plugin_params']);
        const read = params;
        setChoices(list.map((c) => (c.id === choice.id ? { ...c, params: read } : c)));
        setReading('');
      } catch (f) {
        setReading(`The plugin's parameters could not be read: ${errorText(f)}`);
        params = [];
      }
    }
    fill(choice.id, (params ?? []).find((p) => p.id === keep) ?? (params ?? [])[0]);
  };

  const chosen = choices?.find((c) => c.id === effect) ?? null;
  const params = chosen?.params ?? [];
  const spec = params.find((p) => p.id === param);
  const isPlugin = chosen?.plugin != null;
  const offered = isPlugin ? offeredParams(params, filter, param) : { offered: params, note: '' };
  const existing = spec ? pointFor(effect, spec.id) : null;
  const run = (work: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    setError('');
    work().then(
      () => setBusy(false),
      (f: unknown) => {
        setBusy(false);
        setError(errorText(f));
      },
    );
  };
  const submit = () => {
    if (!spec) return;
    const v = spec.unit === 'toggle' ? (Number(value) >= 0.5 ? 1 : 0) : pointValue(spec, value);
    if (isError(v)) return setError(v.error);
    run(() => props.command('set_automation_point', { track: cursor.track, space: cursor.s, effect, param: spec.id, value: v, ramp }));
  };
  const close = () => {
    if (!busy) props.close();
  };
  const valueField = () => {
    if (!spec) return null;
    if (spec.options && spec.options.length > 0)
      return (
        <label>
          Value
          <select value={String(Math.round(Number(value)))} onChange={(e) => setValue(e.currentTarget.value)}>
            {spec.options.map((o, i) => (
              <option key={o} value={String(spec.min + i)}>
                {o}
              </option>
            ))}
          </select>
        </label>
      );
    if (spec.unit === 'toggle')
      return (
        <label className="check">
          <input type="checkbox" checked={Number(value) >= 0.5} onChange={(e) => setValue(e.currentTarget.checked ? '1' : '0')} /> On
        </label>
      );
    return (
      <label>
        Value{isPlugin ? " (0 to 1, the plugin's own range)" : spec.unit ? ` (${spec.unit})` : ''}
        <input type="number" step="any" value={value} onChange={(e) => setValue(e.currentTarget.value)} />
      </label>
    );
  };
  return (
    <div className="scrim">
      <form
        className="dialog song-dialog wide"
        role="dialog"
        aria-modal="true"
        aria-labelledby="automation-dialog"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            close();
          }
        }}
      >
        <div className="eyebrow">
          TRACK {cursor.track + 1} · SPACE {cursor.s + 1}
        </div>
        <h2 id="automation-dialog">Effect Automation</h2>
        <div className="dialog-rows">
          {loadError ? <p className="dialog-error">{loadError}</p> : null}
          {choices === null && !loadError ? <p className="muted">Loading the track's effects…</p> : null}
          {choices !== null && choices.length === 0 ? (
            <p className="hint">This track has no effects to automate. Add one in the Studio's Devices pane (Browser → Effects or Plugins), then come back.</p>
          ) : null}
          {here.length > 0 ? (
            <section aria-label="Points at this space">
              <h3>At this space</h3>
              <ul>
                {here.map((p) => {
                  const detail = p.detail ?? `${String(p.effect)} ${String(p.param)}`;
                  return (
                    <li key={`${String(p.effect)}|${String(p.param)}`}>
                      <a
                        href="#"
                        onClick={(e) => {
                          e.preventDefault();
                          const c = choices?.find((x) => x.id === String(p.effect));
                          if (c && choices) void choose(c, choices, String(p.param));
                        }}
                      >
                        {detail}
                      </a>{' '}
                      <button type="button" aria-label={`Remove ${detail}`} disabled={busy} onClick={() => run(() => props.command('remove_automation_point', { track: cursor.track, space: cursor.s, effect: String(p.effect), param: String(p.param) }))}>
                        Remove
                      </button>
                    </li>
                  );
                })}
              </ul>
            </section>
          ) : null}
          {choices !== null && choices.length > 0 ? (
            <section aria-label="Set a point">
              <h3>Set a point</h3>
              <label>
                Effect
                <select
                  value={effect}
                  onChange={(e) => {
                    const c = choices.find((x) => x.id === e.currentTarget.value);
                    if (c) void choose(c, choices);
                  }}
                >
                  {choices.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </label>
              {reading ? <p className="muted">{reading}</p> : null}
              {isPlugin && params.length > 0 ? (
                <label>
                  Find a parameter
                  <input type="search" placeholder={`${params.length} parameters`} value={filter} onChange={(e) => setFilter(e.currentTarget.value)} />
                </label>
              ) : null}
              {params.length > 0 ? (
                <label>
                  Parameter
                  <select value={param} onChange={(e) => fill(effect, params.find((p) => p.id === e.currentTarget.value))}>
                    {offered.offered.map((p) => (
                      <option key={p.id} value={p.id}>
                        {p.label}
                      </option>
                    ))}
                  </select>
                </label>
              ) : null}
              {offered.note ? <p className="muted">{offered.note}</p> : null}
              {valueField()}
              {spec ? (
                <label className="check">
                  <input type="checkbox" checked={ramp} onChange={(e) => setRamp(e.currentTarget.checked)} /> Ramp from the previous point (otherwise it jumps here)
                </label>
              ) : null}
              {spec ? (
                <button type="submit" className="primary" disabled={busy}>
                  {existing ? 'Change point' : 'Set point here'}
                </button>
              ) : null}
            </section>
          ) : null}
          <details>
            <summary>All points on this track ({points.length})</summary>
            <ul>
              {points.map((p, i) => (
                <li key={i}>
                  Space {p.s + 1}: {p.detail ?? ''}
                </li>
              ))}
            </ul>
          </details>
          <p className="hint">Points move with the notes and undo like other edits. They're saved in .tnv projects, not in .kve files.</p>
        </div>
        {error ? (
          <p className="dialog-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="dialog-actions">
          <button type="button" disabled={busy} onClick={close}>
            Close
          </button>
        </div>
      </form>
    </div>
  );
}

// Note velocity ----------------------------------------------------------------------------------

export function NoteVelocityForm(props: { note: SongNote | null; track: number; disabled: boolean; onEdit(edits: EditOperation[]): Promise<unknown> }) {
  const v = noteVelocity(props.note);
  const [text, setText] = useState(String(v.plays ?? ''));
  const [running, setRunning] = useState(false);
  useEffect(() => setText(String(v.plays ?? '')), [v.plays, props.note?.s, props.note?.g]);
  const off = props.disabled || running || !v.available;
  const send = (change: Partial<Pick<SetVelocity, 'set' | 'add' | 'clear'>>) => {
    if (running || !props.note) return;
    setRunning(true);
    props.onEdit([{ op: 'setVelocity', track: props.track, notes: [{ space: props.note.s, string: props.note.g }], ...change }]).finally(() => setRunning(false));
  };
  const typed = wholeNumber(text, 1, 127, 'Note velocity');
  return (
    <div className="velocity-form" aria-label="Cursor note velocity" role="group">
      <input type="number" aria-label="Note velocity" min={1} max={127} disabled={off} value={text} onChange={(e) => setText(e.currentTarget.value)} />
      <button type="button" disabled={off || isError(typed)} onClick={() => !isError(typed) && send({ set: typed })}>
        Set
      </button>
      <button type="button" aria-label="Decrease note velocity by 10" disabled={off} onClick={() => send({ add: -10 })}>
        −10
      </button>
      <button type="button" aria-label="Increase note velocity by 10" disabled={off} onClick={() => send({ add: 10 })}>
        +10
      </button>
      {v.vel !== null ? (
        <button type="button" disabled={off} onClick={() => send({ clear: true })}>
          Use track volume
        </button>
      ) : null}
      <p className="muted" role="status">
        {v.status}
      </p>
    </div>
  );
}

// Exports ----------------------------------------------------------------------------------------

type ExportShell = Pick<Shell, 'saveDialog' | 'command' | 'tell'>;

function TrackTicks(props: { song: Song; chosen: number[]; onChange(list: number[]): void }) {
  return (
    <fieldset>
      <legend>Tracks</legend>
      {props.song.tracks.map((t, i) => (
        <label key={i} className="check">
          <input type="checkbox" checked={props.chosen.includes(i)} onChange={(e) => props.onChange(e.currentTarget.checked ? [...props.chosen, i] : props.chosen.filter((c) => c !== i))} /> {i + 1}. {t.name}
        </label>
      ))}
    </fieldset>
  );
}

/** Asks where to save; then the export and "Saved <path>."; a cancelled dialog ends quietly. */
async function saveAndTell(shell: ExportShell, name: string, filter: { name: string; extensions: string[] }, title: string, write: (path: string) => Promise<unknown>): Promise<void> {
  const path = await shell.saveDialog({ defaultPath: name, filters: [filter] });
  if (path === null) return;
  await write(path);
  await shell.tell(savedText(path), { title });
}

export function ExportMidiDialog(props: { song: Song; shell: ExportShell; close(): void }) {
  const { song } = props;
  const [muted, setMuted] = useState(true);
  const [banks, setBanks] = useState(false);
  const [tracks, setTracks] = useState(() => song.tracks.map((_, i) => i));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const submit = () => {
    if (tracks.length === 0) return sender.setError('Choose at least one track.');
    sender.run(() =>
      saveAndTell(props.shell, `${exportTitle(song)}.mid`, { name: 'MIDI file', extensions: ['mid'] }, 'Export MIDI', (path) =>
        props.shell.command('export_midi', { path, ignoreRepeats: false, tracks: [...tracks].sort((a, b) => a - b), includeMuted: muted, includeBanks: banks }),
      ),
    );
  };
  return (
    <SongDialogFrame id="export-midi" eyebrow="FILE" title="Export MIDI" ok="Choose where to save…" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label className="check">
        <input type="checkbox" checked={muted} onChange={(e) => setMuted(e.currentTarget.checked)} /> Include muted strings
      </label>
      <label className="check">
        <input type="checkbox" checked={banks} onChange={(e) => setBanks(e.currentTarget.checked)} /> Include bank selects
      </label>
      <TrackTicks song={song} chosen={tracks} onChange={setTracks} />
      <p className="hint">Repeats are played out and the DAW's MIDI tracks come along; an unticked "Include muted strings" makes an x only stop its string.</p>
    </SongDialogFrame>
  );
}

export function ExportTextDialog(props: { song: Song; shell: ExportShell; close(): void }) {
  const { song } = props;
  const [width, setWidth] = useState('76');
  const [atBars, setAtBars] = useState(true);
  const [pages, setPages] = useState(false);
  const [perPage, setPerPage] = useState('60');
  const [tracks, setTracks] = useState(() => song.tracks.map((_, i) => i));
  const sender = useEditSender(() => Promise.resolve(), props.close);
  const changed =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      sender.setError('');
      set(v);
    };
  const submit = () => {
    const lineWidth = wholeNumber(width, 30, 160, 'Line width');
    if (isError(lineWidth)) return sender.setError(lineWidth.error);
    const lines = wholeNumber(perPage, 50, 100, 'Lines per page');
    if (pages && isError(lines)) return sender.setError(lines.error);
    if (tracks.length === 0) return sender.setError('Choose at least one track.');
    const options = { lineWidth, breakAtBars: atBars, tracks: [...tracks].sort((a, b) => a - b), linesPerPage: pages && !isError(lines) ? lines : null };
    sender.run(() => saveAndTell(props.shell, `${exportTitle(song)}.txt`, { name: 'Text file', extensions: ['txt'] }, 'Export Text', (path) => props.shell.command('export_text', { path, options })));
  };
  return (
    <SongDialogFrame id="export-text" eyebrow="FILE" title="Export Text" ok="Choose where to save…" error={sender.error} busy={sender.busy} close={props.close} onSubmit={submit}>
      <label>
        Line width (30–160)
        <input type="number" min={30} max={160} value={width} onChange={(e) => changed(setWidth)(e.currentTarget.value)} />
      </label>
      <label className="check">
        <input type="checkbox" checked={atBars} onChange={(e) => changed(setAtBars)(e.currentTarget.checked)} /> Break lines at bar
      </label>
      <label className="check">
        <input type="checkbox" checked={pages} onChange={(e) => changed(setPages)(e.currentTarget.checked)} /> Page breaks
      </label>
      <label>
        Lines per page (50–100)
        <input type="number" min={50} max={100} disabled={!pages} value={perPage} onChange={(e) => changed(setPerPage)(e.currentTarget.value)} />
      </label>
      <TrackTicks song={song} chosen={tracks} onChange={changed(setTracks)} />
    </SongDialogFrame>
  );
}

// Drum Key Numbers -------------------------------------------------------------------------------

/** The General MIDI percussion names, key 35 first (the song model's own table). */
export const GM_DRUMS: readonly string[] = [
  'Acoustic Bass Drum', 'Bass Drum 1', 'Side Stick', 'Acoustic Snare', 'Hand Clap', 'Electric Snare', 'Low Floor Tom', 'Closed Hi-Hat',
  'High Floor Tom', 'Pedal Hi-Hat', 'Low Tom', 'Open Hi-Hat', 'Low-Mid Tom', 'Hi-Mid Tom', 'Crash Cymbal 1', 'High Tom',
  'Ride Cymbal 1', 'Chinese Cymbal', 'Ride Bell', 'Tambourine', 'Splash Cymbal', 'Cowbell', 'Crash Cymbal 2', 'Vibraslap',
  'Ride Cymbal 2', 'Hi Bongo', 'Low Bongo', 'Mute Hi Conga', 'Open Hi Conga', 'Low Conga', 'High Timbale', 'Low Timbale',
  'High Agogo', 'Low Agogo', 'Cabasa', 'Maracas', 'Short Whistle', 'Long Whistle', 'Short Guiro', 'Long Guiro',
  'Claves', 'Hi Wood Block', 'Low Wood Block', 'Mute Cuica', 'Open Cuica', 'Mute Triangle', 'Open Triangle',
];
export const FIRST_DRUM_KEY = 35;

/** The open-string keys of the song's drum tracks. */
export function usedDrumKeys(song: Song): Set<number> {
  return new Set(song.tracks.flatMap((t) => (t.percussion ? (t.openKeys ?? []) : [])));
}

export function DrumKeysDialog(props: { used: ReadonlySet<number>; onClose(): void }) {
  useFocusTrap(true);
  return (
    <div className="scrim">
      <div
        className="dialog song-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="drum-keys"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <div className="eyebrow">HELP</div>
        <h2 id="drum-keys">Drum Key Numbers</h2>
        <p>
          A drum track's lines are tuned to these General MIDI keys (Track Properties), and drum tracks show the numbers as line labels.
          {props.used.size > 0 ? " Keys this song's drum tracks use are marked ●." : ''}
        </p>
        <div className="drum-keys" role="region" aria-label="Drum keys" tabIndex={0} style={{ maxHeight: '55vh', overflowY: 'auto' }}>
          <table>
            <thead>
              <tr>
                <th>Key</th>
                <th>Drum</th>
                <th aria-label="In this song"></th>
              </tr>
            </thead>
            <tbody>
              {GM_DRUMS.map((name, i) => {
                const key = FIRST_DRUM_KEY + i;
                const used = props.used.has(key);
                return (
                  <tr key={key} className={used ? 'current' : undefined} aria-current={used ? 'true' : undefined}>
                    <td>{key}</td>
                    <td>{name}</td>
                    <td>{used ? '●' : ''}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
        <div className="dialog-actions">
          <button type="button" className="primary" onClick={props.onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
