// The dialog that samples the user's own instrument: one DI take per string, analysed for its
// notes, with per-string coverage of the suggested frets and loudness layers, then built.

import { useRef, useState } from 'react';
import { useWindowStore } from '../document/hooks';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { fileName } from './pluginTree';
import {
  COVERAGE_MARK,
  LAYER_NAMES,
  NAME_MAX,
  SUGGESTED_FRETS,
  canBuild,
  coverage,
  nameClashes,
  noteLine,
  pitchWarning,
  readAnalysis,
  toBuilt,
  type Analysis,
  type BuiltInstrument,
} from './sampling';

export interface SamplingTrack {
  openKeys: number[];
  labels: string[];
  strings: number;
}

interface Take {
  path: string;
  string: number;
  analysis: Analysis;
}

export const NO_NOTES = 'No notes detected. Choose a take with separated DI notes.';
export const NAME_CLASH = 'An instrument with this name already exists. Choose a new name to keep the existing recordings.';

export function SamplingDialog(props: { shell: Shell; track: SamplingTrack; onBuilt?(instrument: BuiltInstrument): void; onClose(): void }) {
  const { shell, track } = props;
  const store = useWindowStore();
  const [name, setName] = useState('');
  const [layers, setLayers] = useState<2 | 3>(2);
  const [takes, setTakes] = useState<Map<number, Take>>(new Map());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [built, setBuilt] = useState<BuiltInstrument | null>(null);
  const importButtons = useRef(new Map<number, HTMLButtonElement>());
  useFocusTrap(true);

  const strings = Math.max(0, Math.min(track.strings, track.openKeys.length));
  const openKey = (s: number) => track.openKeys[s] ?? 0;

  const importTake = async (string: number) => {
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      const chosen = await shell.openDialog({ multiple: false, filters: [{ name: 'WAV audio', extensions: ['wav'] }] });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path !== 'string' || path === '') return;
      // The declared analysis, kept as the dialog shows it (readAnalysis: its first notes, layers 0 to 2).
      const analysis = readAnalysis(await shell.command('analyze_take', { path, layers }));
      if (analysis.notes.length === 0) {
        setError(NO_NOTES);
        return;
      }
      setTakes((old) => new Map(old).set(string, { path, string, analysis }));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const build = async () => {
    if (!canBuild(busy, name, strings, takes)) return;
    setError('');
    setBusy(true);
    try {
      // The window's list read afresh (another window may have built one), and so shown everywhere.
      store.invalidate('list_instruments');
      const listed = await store.catalogue('list_instruments');
      if (nameClashes(name, listed)) {
        setError(NAME_CLASH);
        return;
      }
      const reply = await shell.command('build_instrument', {
        name: name.trim(),
        takes: [...takes.values()].sort((a, b) => a.string - b.string).map((t) => ({ path: t.path, string: t.string })),
        layers,
      });
      if (reply.id === '') throw new Error('the build gave no instrument');
      const instrument = toBuilt(reply);
      setBuilt(instrument);
      store.invalidate('list_instruments');
      props.onBuilt?.(instrument);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const layerNames = LAYER_NAMES[layers];
  return (
    <div className="scrim">
      <section
        className="dialog di-wizard wide"
        role="dialog"
        aria-modal="true"
        aria-labelledby="di-wizard-title"
        onKeyDown={(e) => {
          if (e.key === 'Escape' && !busy) {
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <p className="eyebrow">MY INSTRUMENTS · DI IMPORT</p>
        <h2 id="di-wizard-title">Sample your instrument</h2>
        {built ? (
          <>
            <p>
              <strong>{built.name} is ready in My instruments.</strong>
            </p>
            <p className="muted">
              {built.notes} notes · {built.strings} strings · {built.layers} velocity layers
            </p>
            <p>Choose it in the browser to use it on a track.</p>
            <div className="di-actions">
              <button type="button" className="primary" onClick={props.onClose} autoFocus>
                Back to studio
              </button>
            </div>
          </>
        ) : (
          <>
            <p className="muted">
              Record one clean DI WAV per string. Play frets 0, 3, 6, 9, 12, 15, 18 and 21 (up to your highest fret), at each chosen volume, leaving a gap between notes. Import
              each take to check pitch and coverage.
            </p>
            <div className="di-options">
              <label>
                Instrument name
                <input value={name} placeholder="My guitar — clean DI" maxLength={NAME_MAX} onChange={(e) => setName(e.target.value.slice(0, NAME_MAX))} autoFocus />
              </label>
              <label>
                Velocity layers
                <select value={layers} disabled={takes.size > 0 || busy} onChange={(e) => setLayers(e.target.value === '3' ? 3 : 2)}>
                  <option value="2">2 · soft / loud</option>
                  <option value="3">3 · soft / medium / loud</option>
                </select>
              </label>
            </div>
            <ol className="di-strings">
              {Array.from({ length: strings }, (_, s) => {
                const take = takes.get(s);
                return (
                  <li key={s} className="di-string">
                    <h3>
                      String {s + 1} · {track.labels[s] ?? ''}
                      {s === 0 ? ' (lowest)' : ''}
                    </h3>
                    <button
                      type="button"
                      disabled={busy}
                      ref={(b) => {
                        if (b) importButtons.current.set(s, b);
                        else importButtons.current.delete(s);
                      }}
                      onClick={() => void importTake(s)}
                    >
                      {take ? 'Replace WAV' : 'Import WAV'}
                    </button>
                    {take ? (
                      <>
                        <button
                          type="button"
                          className="di-remove"
                          disabled={busy}
                          aria-label={`Remove take for string ${s + 1}`}
                          title="Remove from this session; the WAV file is kept"
                          onClick={() => {
                            setTakes((old) => {
                              const next = new Map(old);
                              next.delete(s);
                              return next;
                            });
                            importButtons.current.get(s)?.focus();
                          }}
                        >
                          Remove take
                        </button>
                        <p className="muted">
                          {fileName(take.path)} · {take.analysis.seconds.toFixed(1)} s · {take.analysis.notes.length} notes
                        </p>
                        <table className="di-coverage">
                          <caption>Suggested frets · ✓ detected · ! check pitch · — missing</caption>
                          <thead>
                            <tr>
                              <th scope="col">Volume</th>
                              {SUGGESTED_FRETS.map((f) => (
                                <th key={f} scope="col">
                                  {f}
                                </th>
                              ))}
                            </tr>
                          </thead>
                          <tbody>
                            {layerNames.map((layerName, layer) => (
                              <tr key={layerName}>
                                <th scope="row">{layerName}</th>
                                {SUGGESTED_FRETS.map((f) => {
                                  const status = coverage(take.analysis.notes, openKey(s), f, layer);
                                  const label = `${layerName}, fret ${f}: ${status}`;
                                  return (
                                    <td key={f} className={`coverage-${status}`} aria-label={label} title={label}>
                                      {COVERAGE_MARK[status]}
                                    </td>
                                  );
                                })}
                              </tr>
                            ))}
                          </tbody>
                        </table>
                        <ul className="di-notes">
                          {take.analysis.notes.map((n, i) => (
                            <li key={i} className={pitchWarning(n, openKey(s)) ? 'pitch-warning' : undefined} title={`${n.startSeconds.toFixed(2)} s · ${n.peakDb.toFixed(1)} dB`}>
                              {noteLine(n, openKey(s))}
                            </li>
                          ))}
                        </ul>
                      </>
                    ) : (
                      <p className="muted">No take imported</p>
                    )}
                  </li>
                );
              })}
            </ol>
            <p className="di-status" role="status">
              {busy ? 'Processing take…' : `${takes.size} of ${strings} strings imported`}
            </p>
            {error ? (
              <p className="di-error" role="alert">
                {error}
              </p>
            ) : null}
            <div className="di-actions">
              <button type="button" onClick={props.onClose}>
                Cancel
              </button>
              <button type="button" className="primary" disabled={!canBuild(busy, name, strings, takes)} onClick={() => void build()}>
                Build instrument
              </button>
            </div>
          </>
        )}
      </section>
    </div>
  );
}
