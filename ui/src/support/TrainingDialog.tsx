// Tools > Training session…: the DI practice exercises, keeping a recorded take as training data
// with explicit consent, and the list of training takes kept on this computer. Nothing here
// uploads anything.

import { useEffect, useRef, useState } from 'react';
import type { Command } from '../shell/commands';
import type { ExerciseInfo, KeptTake, Provenance, Sharing } from '../generated/commands';
import { errorText } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { eligibleTakes, validProfile, type EligibleTake } from './readers';

type Commands = 'training_exercises' | 'get_arrangement' | 'training_keep_take' | 'training_examples';
/** The dialog's commands, through the typed client: each reply comes read as declared. */
type TrainingCommand = Command<Commands>;
type View = 'exercises' | 'keep' | 'history';

const USE_TEXT = { private: 'Private — only my tone', shared: 'Shared — also the shared model' } as const;

export function channelsText(channels: number): string {
  return channels === 1 ? 'Mono' : `${channels} channels`;
}

export function keptText(r: KeptTake): string {
  return `Kept for ${r.profile}: ${r.notes} notes · ${Number.isFinite(r.seconds) ? r.seconds.toFixed(1) : '?'} s. Saved to ${r.dir}`;
}

export function TrainingDialog(props: {
  invoke: TrainingCommand;
  /** Opens the exercise as the song (after the unsaved-changes question); true when it was opened. */
  openExercise(id: string): Promise<boolean>;
  onClose(): void;
}) {
  const [view, setView] = useState<View>('exercises');
  const [opening, setOpening] = useState(false);
  const [keeping, setKeeping] = useState(false);
  const [revision, setRevision] = useState(0);
  const busy = useRef(false);
  useFocusTrap(true);
  const locked = opening || keeping;
  const command = props.invoke;

  return (
    <div className="scrim">
      <section
        className="dialog training-session"
        role="dialog"
        aria-modal="true"
        aria-label="Training session"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!busy.current) props.onClose();
        }}
      >
        <h2>Training session</h2>
        <nav className="training-navigation" aria-label="Training session views">
          {(
            [
              ['exercises', 'Exercises'],
              ['keep', 'Keep a take'],
              ['history', 'History'],
            ] as const
          ).map(([id, text]) => (
            <button key={id} type="button" aria-pressed={view === id} disabled={locked} onClick={() => setView(id)}>
              {text}
            </button>
          ))}
        </nav>
        <div hidden={view !== 'exercises'}>
          <ExercisesView
            command={command}
            keeping={keeping}
            opening={opening}
            open={async (id) => {
              if (busy.current) return;
              busy.current = true;
              setOpening(true);
              try {
                return await props.openExercise(id);
              } finally {
                busy.current = false;
                setOpening(false);
              }
            }}
          />
        </div>
        <div hidden={view !== 'keep'}>
          <KeepView
            command={command}
            keeping={keeping}
            keep={async (work) => {
              if (busy.current) return;
              busy.current = true;
              setKeeping(true);
              try {
                if (await work()) setRevision((r) => r + 1);
              } finally {
                busy.current = false;
                setKeeping(false);
              }
            }}
          />
        </div>
        <div hidden={view !== 'history'}>
          <HistoryView command={command} revision={revision} />
        </div>
        <div className="dialog-actions">
          <button type="button" disabled={locked} onClick={() => props.onClose()}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}

function ExercisesView(props: { command: TrainingCommand; keeping: boolean; opening: boolean; open(id: string): Promise<boolean | undefined> }) {
  const [list, setList] = useState<ExerciseInfo[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [reload, setReload] = useState(0);
  const { command } = props;
  useEffect(() => {
    let live = true;
    setLoading(true);
    setError('');
    command('training_exercises', { file: null })
      .then((reply) => {
        if (live) setList(reply);
      })
      .catch((failure) => {
        if (live) {
          setList([]);
          setError(errorText(failure));
        }
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [command, reload]);

  return (
    <div className="training-exercises-view">
      <p>Choose a DI practice exercise to open in Studio. You’ll be prompted to save any unsaved song changes.</p>
      <p className="muted">Recording controls are not available in this screen yet. Use Keep a take for existing eligible recordings. Opening an exercise does not grant training consent or upload audio.</p>
      <button type="button" disabled={loading || props.opening || props.keeping} onClick={() => setReload((n) => n + 1)}>
        Refresh exercises
      </button>
      {loading ? <p>Loading exercises…</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      {props.opening ? <p role="status">Preparing exercise…</p> : null}
      {!loading && error === '' && list.length === 0 ? <p>No training exercises available.</p> : null}
      <ul className="training-exercises">
        {list.map((x) => (
          <li key={x.id}>
            <strong>{x.title || x.id}</strong>
            <div>{`${x.instrument} · ${x.tempo} BPM · ${x.bars} bars · ${x.notes} notes`}</div>
            <button
              type="button"
              disabled={props.opening || props.keeping}
              onClick={() => {
                setError('');
                props.open(x.id).catch((failure) => setError(errorText(failure)));
              }}
            >
              {`Open ${x.title || x.id}`}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function KeepView(props: { command: TrainingCommand; keeping: boolean; keep(work: () => Promise<boolean>): Promise<void> }) {
  const [takes, setTakes] = useState<EligibleTake[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [take, setTake] = useState('');
  const [profile, setProfile] = useState('');
  const [sharing, setSharing] = useState<Sharing>('private');
  const [consent, setConsent] = useState(false);
  const [result, setResult] = useState<KeptTake | null>(null);
  const [reload, setReload] = useState(0);
  const { command } = props;
  useEffect(() => {
    let live = true;
    setLoading(true);
    setError('');
    setTake('');
    setConsent(false);
    setResult(null);
    command('get_arrangement', {})
      .then((reply) => {
        if (live) setTakes(eligibleTakes(reply));
      })
      .catch((failure) => {
        if (live) {
          setTakes([]);
          setError(errorText(failure));
        }
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [command, reload]);

  const off = loading || props.keeping;
  const ready = take !== '' && validProfile(profile) && consent && !off;
  const keep = () =>
    props.keep(async () => {
      setError('');
      try {
        const reply = await command('training_keep_take', { take, profile, sharing, consentConfirmed: true });
        setConsent(false);
        setResult(reply);
        return true;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      }
    });

  return (
    <div className="keep-training">
      <h3>Keep a recorded take for training</h3>
      <p>Only live recordings on linked tracks are eligible. Imported, bounced and AI takes are excluded.</p>
      {loading ? <p>Loading recorded takes…</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      {!loading && error === '' && takes.length === 0 ? <p>No eligible recorded takes in this project.</p> : null}
      <fieldset disabled={off}>
        <label>
          Recorded take{' '}
          <select
            value={take}
            onChange={(e) => {
              setTake(e.target.value);
              setConsent(false);
              setResult(null);
            }}
          >
            <option value="">Choose a take</option>
            {takes.map((t) => (
              <option key={t.id} value={t.id}>
                {t.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Profile name{' '}
          <input
            type="text"
            value={profile}
            aria-describedby="training-profile-help"
            onChange={(e) => {
              setProfile(e.target.value);
              setConsent(false);
            }}
          />
        </label>
        <div id="training-profile-help" className="muted">
          Use letters, digits, hyphens or underscores.
        </div>
        <label>
          Training use{' '}
          <select
            value={sharing}
            onChange={(e) => {
              setSharing(e.target.value === 'shared' ? 'shared' : 'private');
              setConsent(false);
            }}
          >
            <option value="private">{USE_TEXT.private}</option>
            <option value="shared">{USE_TEXT.shared}</option>
          </select>
        </label>
        <p>Audio and consent records are stored on this computer. This action does not upload them.</p>
        <label>
          <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} /> I recorded this myself and agree it may train AI DI.
        </label>
        <div>
          <button type="button" disabled={!ready} onClick={() => void keep()}>
            Keep for training
          </button>
          <button type="button" onClick={() => setReload((n) => n + 1)}>
            Refresh takes
          </button>
        </div>
      </fieldset>
      {props.keeping ? <p role="status">Keeping training take…</p> : null}
      {result ? <p role="status">{keptText(result)}</p> : null}
    </div>
  );
}

function HistoryView(props: { command: TrainingCommand; revision: number }) {
  const [list, setList] = useState<Provenance[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [reload, setReload] = useState(0);
  const { command, revision } = props;
  useEffect(() => {
    let live = true;
    setLoading(true);
    setError('');
    command('training_examples', { profile: null })
      .then((reply) => {
        if (live) setList(reply);
      })
      .catch((failure) => {
        if (live) {
          setList([]);
          setError(errorText(failure));
        }
      })
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [command, reload, revision]);

  return (
    <div className="training-history">
      <h3>Training takes kept on this computer</h3>
      <p>These are local consent records. Shared means eligible for the shared model; it does not indicate an upload.</p>
      <button type="button" disabled={loading} onClick={() => setReload((n) => n + 1)}>
        Refresh training history
      </button>
      {loading ? <p>Loading training history…</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      {!loading && error === '' && list.length === 0 ? <p>No training takes have been kept on this computer.</p> : null}
      <ul>
        {list.map((x, i) => (
          <li key={i}>
            <strong>{x.profile}</strong>
            <div>{USE_TEXT[x.sharing]}</div>
            <div>{`Take: ${x.take_id} · ${x.song}`}</div>
            <div>{`Recorded: ${x.recorded_at} · ${x.device}`}</div>
            <div>{`${Number.isFinite(x.sample_rate) ? x.sample_rate.toLocaleString('en-US') : '?'} Hz · ${channelsText(x.channels)} · Consent confirmed`}</div>
          </li>
        ))}
      </ul>
    </div>
  );
}
