// Binding hardware controls to actions by learning: the Foot controller dialog (a fixed table of
// practice actions and rig blocks) and the MIDI controller assignments section of the Audio
// preferences (any target, with the track mix and the device knobs).

import { useEffect, useRef, useState } from 'react';
import type { EventName, EventPayload } from '../generated/commands';
import type { Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { failureText } from './audio';
import {
  assignableTargets,
  assignableTracks,
  bindingOf,
  controlName,
  FOOT_ROWS,
  readBinding,
  toControllerMap,
  namedPorts,
  sameTarget,
  targetLabel,
  trackNames,
  withLearned,
  type ControllerMap,
  type Target,
} from './controllers';

export type ControllerShell = Pick<Shell, 'command' | 'on'>;

const ANY_INPUT = '*';

/** Subscribes to an event for as long as the component lives; late subscriptions are let go. */
function useEvent<K extends EventName>(shell: ControllerShell, event: K, handler: (payload: EventPayload[K]) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    shell
      .on(event, (payload) => {
        if (!gone) latest.current(payload);
      })
      .then((u) => {
        if (gone) u();
        else unlisten = u;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [shell, event]);
}

// Foot controller dialog ------------------------------------------------------------------------

export function FootControllerDialog(props: { shell: ControllerShell; onClose(): void }) {
  const { shell } = props;
  const [map, setMap] = useState<ControllerMap | null>(null);
  const [inputs, setInputs] = useState<string[]>([]);
  const [learning, setLearning] = useState<number | null>(null);
  const [error, setError] = useState('');
  const gone = useRef(false);
  useFocusTrap(true);

  useEffect(() => {
    gone.current = false;
    void (async () => {
      try {
        let read = toControllerMap(await shell.command('controller_map'));
        // A new foot switch works on any input until the user names one.
        if (read.port === null) read = toControllerMap(await shell.command('controller_set_port', { port: ANY_INPUT }));
        if (!gone.current) setMap(read);
      } catch (failure) {
        if (!gone.current) setError(failureText(failure));
      }
      try {
        const names = namedPorts(await shell.command('midi_inputs'));
        if (!gone.current) setInputs(names);
      } catch (failure) {
        if (!gone.current) setError(failureText(failure));
      }
    })();
    return () => {
      gone.current = true;
      void shell.command('controller_learn', { target: null }).catch(() => undefined);
    };
  }, [shell]);

  useEvent(shell, 'controller-learned', (payload) => {
    const learned = readBinding(payload);
    setLearning(null);
    if (learned) setMap((m) => (m ? { ...m, bindings: withLearned(m.bindings, learned) } : { port: null, bindings: [learned] }));
  });
  useEvent(shell, 'controller-error', setError);

  const learn = async (row: number) => {
    setError('');
    try {
      if (learning === row) {
        setLearning(null);
        await shell.command('controller_learn', { target: null });
      } else {
        setLearning(row);
        await shell.command('controller_learn', { target: FOOT_ROWS[row]!.target });
      }
    } catch (failure) {
      if (!gone.current) {
        setLearning(null);
        setError(failureText(failure));
      }
    }
  };
  const clear = async (target: Target) => {
    setError('');
    try {
      const next = toControllerMap(await shell.command('controller_bind', { target: target, control: null }));
      if (!gone.current) setMap(next);
    } catch (failure) {
      if (!gone.current) setError(failureText(failure));
    }
  };
  const listenOn = async (port: string) => {
    setError('');
    try {
      const next = toControllerMap(await shell.command('controller_set_port', { port: port === '' ? null : port }));
      if (!gone.current) setMap(next);
    } catch (failure) {
      if (!gone.current) setError(failureText(failure));
    }
  };

  const port = map?.port ?? '';
  return (
    <div className="scrim">
      <section
        className="dialog foot-controller"
        role="dialog"
        aria-modal="true"
        aria-labelledby="foot-controller-heading"
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Escape') {
            e.preventDefault();
            props.onClose();
          }
        }}
      >
        <h2 id="foot-controller-heading">Foot controller</h2>
        <p>Press Learn, then the footswitch. Any switch that sends a MIDI control change or note works; they work while another window is in front too.</p>
        <label>
          Listen on{' '}
          <select value={port} onChange={(e) => void listenOn(e.target.value)}>
            {port === '' ? <option value="">None</option> : null}
            <option value={ANY_INPUT}>Any MIDI input</option>
            {port !== '' && port !== ANY_INPUT && !inputs.includes(port) ? <option value={port}>{`${port} · unavailable`}</option> : null}
            {inputs.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <table className="foot-table">
          <tbody>
            {FOOT_ROWS.map((row, i) => {
              const bound = bindingOf(map, row.target);
              const on = learning === i;
              return (
                <tr key={row.label} className={on ? 'learning' : undefined}>
                  <th scope="row">{row.label}</th>
                  <td className="foot-control">{on ? 'Press the footswitch…' : bound ? controlName(bound.control, 'foot') : '–'}</td>
                  <td>
                    <button type="button" aria-label={`Learn ${row.label}`} aria-pressed={on} onClick={() => void learn(i)}>
                      {on ? 'Cancel' : 'Learn'}
                    </button>{' '}
                    <button type="button" aria-label={`Clear ${row.label}`} disabled={!bound} onClick={() => void clear(row.target)}>
                      Clear
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <p className="muted">Rig blocks count from the first effect after the tuner, on the selected guitar track (else the armed one).</p>
        {error !== '' ? <p role="alert">{error}</p> : null}
        <div className="dialog-actions">
          <button type="button" onClick={() => props.onClose()}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}

// MIDI controller assignments ----------------------------------------------------------------------

/** A failure already worded in full (its own "<what>: " in front). */
class Worded extends Error {}

interface Setup {
  inputs: string[];
  targets: Target[];
}

export function ControllerAssignments(props: { shell: ControllerShell }) {
  const { shell } = props;
  const [open, setOpen] = useState(false);
  const [map, setMap] = useState<ControllerMap | null>(null);
  const [stale, setStale] = useState(false);
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const [setup, setSetup] = useState<Setup | null>(null);
  const [chosen, setChosen] = useState(0);
  const [learning, setLearning] = useState<Target | null>(null);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const busy = useRef(false);
  const gone = useRef(false);
  const learningRef = useRef<Target | null>(null);
  learningRef.current = learning;
  const mapRef = useRef<ControllerMap | null>(null);
  mapRef.current = map;

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      if (learningRef.current) void shell.command('controller_learn', { target: null }).catch(() => undefined);
    };
  }, [shell]);

  /** Runs one action at a time; a failure reads "<what>: <error>". */
  const action = async (what: string, work: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    setRunning(true);
    setError('');
    try {
      await work();
    } catch (failure) {
      if (!gone.current) setError(failure instanceof Worded ? failure.message : `${what}: ${failureText(failure)}`);
    } finally {
      busy.current = false;
      if (!gone.current) setRunning(false);
    }
  };

  const readMap = async () => {
    try {
      const next = toControllerMap(await shell.command('controller_map'));
      if (gone.current) return;
      setMap(next);
      setStale(false);
    } catch (failure) {
      if (!gone.current && mapRef.current) setStale(true);
      throw failure;
    }
  };
  const refresh = () => action('Could not refresh controller assignments', readMap);

  const portLabel = (port: string | null) => (port === null ? 'the controller' : port === ANY_INPUT ? 'any MIDI input' : port);

  useEvent(shell, 'controller-learned', (payload) => {
    const target = learningRef.current;
    if (!target) return;
    const learned = readBinding(payload);
    setLearning(null);
    if (learned) setStatus(`Learned ${controlName(learned.control, 'assignments')} for ${targetLabel(learned.target, names)}.`);
    void readMap().catch(() => undefined);
  });
  useEvent(shell, 'controller-error', (payload) => {
    if (!gone.current) setError(payload);
  });

  const openSetup = () =>
    action('Could not list MIDI inputs', async () => {
      const inputs = namedPorts(await shell.command('midi_inputs'));
      const [project, arrangement] = await Promise.all([shell.command('project_settings').catch(() => null), shell.command('get_arrangement').catch(() => null)]);
      const tracks = assignableTracks(project, arrangement);
      if (gone.current) return;
      setNames(trackNames(tracks));
      setSetup({ inputs, targets: assignableTargets(tracks) });
      setChosen(0);
      try {
        await readMap();
      } catch {
        // The old table stays with its note.
      }
    });

  const cancelLearning = async () => {
    if (!learningRef.current) return;
    await shell.command('controller_learn', { target: null });
    if (!gone.current) setLearning(null);
  };

  const choosePort = (value: string) =>
    action('Could not use that MIDI input', async () => {
      if (learningRef.current) {
        try {
          await cancelLearning();
        } catch (failure) {
          throw new Worded(`Could not cancel learning: ${failureText(failure)}`);
        }
      }
      const next = toControllerMap(await shell.command('controller_set_port', { port: value === '' ? null : value }));
      if (gone.current) return;
      setMap(next);
      setStatus(value === '' ? 'No controller input.' : `Listening to ${value === ANY_INPUT ? 'any MIDI input' : value}.`);
    });

  const learn = (target: Target) =>
    action('Could not start learning', async () => {
      await shell.command('controller_learn', { target: target });
      if (gone.current) return;
      setLearning(target);
      setStatus('');
    });

  const stopLearning = () =>
    action('Could not cancel learning', async () => {
      await cancelLearning();
      if (!gone.current) setStatus('Learning cancelled.');
    });

  const remove = (target: Target) =>
    action('Could not remove assignment', async () => {
      const next = toControllerMap(await shell.command('controller_bind', { target: target, control: null }));
      if (gone.current) return;
      setMap(next);
      setStatus(`Removed assignment for ${targetLabel(target, names)}.`);
    });

  const port = map?.port ?? null;
  const target = setup?.targets[chosen] ?? null;
  const shownStatus = running ? 'Updating controller assignments…' : learning ? `Move a control on ${portLabel(port)} for ${targetLabel(learning, names)}…` : status;
  return (
    <details
      className="controller-assignments"
      open={open}
      onToggle={(e) => {
        const now = (e.currentTarget as HTMLDetailsElement).open;
        setOpen(now);
        if (now && !open) void refresh();
      }}
    >
      <summary>MIDI controller assignments</summary>
      <div className="controller-actions">
        <button type="button" disabled={running} onClick={() => void refresh()}>
          Refresh assignments
        </button>
        <button type="button" disabled={running || learning !== null} onClick={() => void openSetup()}>
          Choose input and learn…
        </button>
      </div>
      {setup ? (
        <div className="controller-setup">
          <label>
            Controller input{' '}
            <select aria-label="Controller MIDI input" value={port ?? ''} disabled={running} onChange={(e) => void choosePort(e.target.value)}>
              <option value="">None</option>
              <option value={ANY_INPUT}>Any MIDI input</option>
              {port !== null && port !== ANY_INPUT && !setup.inputs.includes(port) ? <option value={port}>{`${port} · unavailable`}</option> : null}
              {setup.inputs.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
          </label>
          {setup.inputs.length === 0 ? <p>No MIDI inputs found. Connect the controller, then choose Choose input again.</p> : null}
          <label>
            Learn a control for{' '}
            <select value={String(chosen)} disabled={learning !== null} onChange={(e) => setChosen(Number(e.target.value))}>
              {setup.targets.map((t, i) => (
                <option key={i} value={String(i)}>
                  {targetLabel(t, names)}
                </option>
              ))}
            </select>
          </label>
          {learning ? (
            <button type="button" disabled={running} onClick={() => void stopLearning()}>
              Cancel learning
            </button>
          ) : (
            <button type="button" disabled={running || port === null || target === null} onClick={() => target && void learn(target)}>
              Learn
            </button>
          )}
          {port === null ? <p>Choose the controller’s MIDI input to learn controls.</p> : null}
        </div>
      ) : null}
      {shownStatus !== '' ? <p role="status">{shownStatus}</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      <p>
        Input port: <strong>{port === null ? 'None selected' : port === ANY_INPUT ? 'Any MIDI input' : port}</strong>
      </p>
      {map && map.bindings.length > 0 ? (
        <div role="region" aria-label="Saved MIDI assignments" className="controller-table">
          <table>
            <thead>
              <tr>
                <th scope="col">Hardware control</th>
                <th scope="col">Action</th>
                <th scope="col">Assignment</th>
              </tr>
            </thead>
            <tbody>
              {map.bindings.map((b, i) => {
                const label = targetLabel(b.target, names);
                return (
                  <tr key={i} className={learning && sameTarget(learning, b.target) ? 'learning' : undefined}>
                    <td>{controlName(b.control, 'assignments')}</td>
                    <td>{label}</td>
                    <td>
                      <button type="button" aria-label={`Remove assignment for ${label}`} disabled={running} onClick={() => void remove(b.target)}>
                        Remove
                      </button>
                      {setup ? (
                        <>
                          {' '}
                          <button type="button" aria-label={`Learn again for ${label}`} disabled={running || learning !== null || port === null} onClick={() => void learn(b.target)}>
                            Learn
                          </button>
                        </>
                      ) : null}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      ) : (
        <p>No controls are assigned.</p>
      )}
      {stale ? <p className="muted">Showing the last successfully read assignments.</p> : null}
      <p className="muted">Assignments are saved on this computer, separately from songs.</p>
    </details>
  );
}
