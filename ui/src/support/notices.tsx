// The start-up and support notices of the main window: the crash notice, the diagnostics save
// and its message, the offer to recover songs from autosave snapshots and, when there are none,
// the offer to recover interrupted recordings. Nothing here uploads anything.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Operation } from '../document/client';
import type { Command } from '../shell/commands';
import type { CrashState, RecoveryEntry, TakeRecoveryFile, UnfinishedTake } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { localDateTime } from './readers';

export const CRASH_DISMISSED_KEY = 'tunvale.crashNoticeDismissed';

/** The notices' commands, through the typed client: each reply comes read as declared. */
type RecordingCommands = 'unfinished_takes' | 'recover_take' | 'discard_take';
type Invoke = Command<'crash_state' | 'recovery_list' | 'recovery_discard' | RecordingCommands>;

export type SupportShell = Pick<Shell, 'command' | 'saveDialog' | 'ask'>;

/** The crash notice's text after the state arrived, or null when nothing is to be shown. */
export function crashNoticeText(state: CrashState): string | null {
  const reports = state.reports.length;
  if (!state.unexpectedExit && reports === 0) return null;
  const opening = state.unexpectedExit ? 'Tunvale closed unexpectedly last time.' : 'Local crash reports are available.';
  const count = reports === 0 ? '' : reports === 1 ? '1 crash report is saved on this computer. ' : `${reports} crash reports are saved on this computer. `;
  return `${opening} ${count}Save a diagnostics file to share manually? Nothing is uploaded automatically.`;
}

function dismissedInSession(storage: Storage | null): boolean {
  try {
    return storage?.getItem(CRASH_DISMISSED_KEY) === '1';
  } catch {
    return false;
  }
}

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function CrashNotice(props: { invoke: Invoke; saving: boolean; save(): void; tellUs(): void; storage?: Storage | null }) {
  const storage = props.storage === undefined ? sessionStore() : props.storage;
  const [hidden, setHidden] = useState(() => dismissedInSession(storage));
  const [state, setState] = useState<CrashState | null>(null);
  const command = props.invoke;
  useEffect(() => {
    if (hidden) return;
    let live = true;
    command('crash_state', {})
      .then((reply) => {
        if (live) setState(reply);
      })
      .catch(() => null);
    return () => {
      live = false;
    };
    // Read once per mount; the studio mounts a new notice when the reports version changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (hidden || state === null) return null;
  const message = crashNoticeText(state);
  if (message === null) return null;
  return (
    <div className="notice crash-notice" role="status">
      <span>{message}</span>
      <button type="button" disabled={props.saving} onClick={() => props.save()}>
        {props.saving ? 'Saving diagnostics…' : 'Save diagnostics…'}
      </button>
      {state.unexpectedExit ? (
        <button type="button" onClick={() => props.tellUs()}>
          Tell us what happened
        </button>
      ) : null}
      <button
        type="button"
        onClick={() => {
          setHidden(true);
          try {
            storage?.setItem(CRASH_DISMISSED_KEY, '1');
          } catch {
            // The notice stays hidden for this page even when the session cannot keep it.
          }
        }}
      >
        Not now
      </button>
    </div>
  );
}

// Diagnostics ------------------------------------------------------------------------------------

export interface Diagnostics {
  busy: boolean;
  message: string;
  error: boolean;
  canClear: boolean;
  version: number;
  save(): Promise<void>;
  clear(): Promise<void>;
  dismiss(): void;
}

export function useDiagnostics(shell: SupportShell): Diagnostics {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [error, setError] = useState(false);
  const [canClear, setCanClear] = useState(false);
  const [version, setVersion] = useState(0);
  const running = useRef(false);
  const clearable = useRef(false);

  const save = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setMessage('');
    setError(false);
    try {
      const path = await shell.saveDialog({ title: 'Save diagnostics', defaultPath: 'Tunvale diagnostics.zip', filters: [{ name: 'Diagnostics ZIP', extensions: ['zip'] }] });
      if (path === null) return;
      const files = await shell.command('save_diagnostics', { path });
      clearable.current = true;
      setCanClear(true);
      setMessage(`Saved diagnostics (${files} files) to ${path}. Nothing was uploaded.`);
    } catch (failure) {
      setError(true);
      setMessage(`Could not save diagnostics: ${errorText(failure)}`);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, [shell]);

  const clear = useCallback(async () => {
    if (running.current || !clearable.current) return;
    running.current = true;
    setBusy(true);
    try {
      const yes = await shell.ask('Permanently delete local crash reports and clear the unexpected-exit notice? Your exported diagnostics ZIP will be kept.', {
        title: 'Clear crash reports',
        okLabel: 'Clear reports',
        cancelLabel: 'Keep reports',
      });
      if (!yes) return;
      await shell.command('clear_crash_reports');
      clearable.current = false;
      setCanClear(false);
      setError(false);
      setVersion((v) => v + 1);
      setMessage('Local crash reports cleared. Your exported diagnostics ZIP was kept.');
    } catch (failure) {
      setError(true);
      setMessage(`Could not clear crash reports: ${errorText(failure)}`);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, [shell]);

  const dismiss = useCallback(() => setMessage(''), []);
  // The same object while nothing in it changes: the studio hands it to views that draw only then.
  return useMemo(() => ({ busy, message, error, canClear, version, save, clear, dismiss }), [busy, message, error, canClear, version, save, clear, dismiss]);
}

export function DiagnosticsNotice(props: { diagnostics: Diagnostics }) {
  const d = props.diagnostics;
  if (d.message === '') return null;
  return (
    <div className="notice diagnostics-notice" role={d.error ? 'alert' : 'status'}>
      <span>{d.message}</span>
      {d.canClear ? (
        <button type="button" disabled={d.busy} onClick={() => void d.clear()}>
          Clear crash reports…
        </button>
      ) : null}
      <button type="button" disabled={d.busy} onClick={() => d.dismiss()}>
        Dismiss diagnostics message
      </button>
    </div>
  );
}

// Song recovery -----------------------------------------------------------------------------------

export interface Replacer {
  replace(operation: Operation): Promise<boolean>;
  readonly changingDocument: boolean;
}

export function SongRecoveryNotices(props: { invoke: Invoke; client: Replacer; disabled: boolean }) {
  const [items, setItems] = useState<RecoveryEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [reload, setReload] = useState(0);
  const [itemError, setItemError] = useState<{ id: string; text: string } | null>(null);
  const running = useRef(false);
  const { client, disabled } = props;
  const command = props.invoke;

  useEffect(() => {
    let live = true;
    running.current = true;
    setBusy(true);
    setLoaded(false);
    setError('');
    command('recovery_list', {})
      .then((reply) => {
        if (!live) return;
        setItems(reply);
        setLoaded(true);
      })
      .catch((failure) => {
        if (live) setError(`Could not check unsaved song recovery: ${errorText(failure)}`);
      })
      .finally(() => {
        running.current = false;
        if (live) setBusy(false);
      });
    return () => {
      live = false;
    };
  }, [command, reload]);

  const refused = () => running.current || disabled || client.changingDocument;
  const act = async (id: string, work: () => Promise<boolean>, failureText: string) => {
    if (refused()) return;
    running.current = true;
    setBusy(true);
    setItemError(null);
    try {
      if (await work()) setItems((list) => list.filter((s) => s.id !== id));
    } catch (failure) {
      setItemError({ id, text: `${failureText}: ${errorText(failure)}` });
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const shown = items.filter((s) => !hidden.has(s.id));
  return (
    <>
      {error !== '' ? (
        <div className="notice" role="alert">
          <span>{error}</span>
          <button
            type="button"
            disabled={disabled || busy}
            onClick={() => {
              if (!refused()) setReload((n) => n + 1);
            }}
          >
            Retry recovery check
          </button>
        </div>
      ) : null}
      {shown.map((s) => {
        const title = s.title === '' ? 'Untitled' : s.title;
        const off = busy || disabled;
        if (confirming === s.id) {
          return (
            <div key={s.id} className="notice recovery-notice" role="status">
              <span>Permanently delete this recovery snapshot? Your original song file will be kept.</span>
              {itemError?.id === s.id ? <span role="alert">{itemError.text}</span> : null}
              <button
                type="button"
                disabled={off}
                onClick={() =>
                  void act(
                    s.id,
                    async () => {
                      await command('recovery_discard', { id: s.id });
                      return true;
                    },
                    `Could not discard ${title}`,
                  )
                }
              >
                Permanently discard snapshot
              </button>
              <button type="button" disabled={off} onClick={() => setConfirming(null)}>
                Keep snapshot
              </button>
            </div>
          );
        }
        return (
          <div key={s.id} className="notice recovery-notice" role="status">
            <span>{`Unsaved changes to ${title} · ${localDateTime(s.savedAt)}. Recover this song?`}</span>
            {itemError?.id === s.id ? <span role="alert">{itemError.text}</span> : null}
            <button type="button" disabled={off} onClick={() => void act(s.id, () => client.replace({ name: 'recovery_restore', args: { id: s.id } }), `Could not recover ${title}`)}>
              {busy ? 'Please wait…' : 'Recover song'}
            </button>
            <button
              type="button"
              disabled={off}
              onClick={() => {
                if (!refused()) setConfirming(s.id);
              }}
            >
              Discard snapshot…
            </button>
            <button
              type="button"
              disabled={off}
              onClick={() => {
                if (!refused()) setHidden((h) => new Set([...h, s.id]));
              }}
            >
              Not now
            </button>
          </div>
        );
      })}
      {loaded && items.length === 0 ? <RecordingRecoveryNotices command={command} disabled={disabled || busy} /> : null}
    </>
  );
}

// Recording recovery ------------------------------------------------------------------------------

export function recoveredPositionText(file: TakeRecoveryFile): string {
  return file.start === null || file.start === undefined ? 'Song position unavailable' : `Song position ${file.start.toFixed(3)} s`;
}

export const NO_RECOVERED_FILES = 'The engine returned no recovered files. The recording remains listed for review.';

export function RecordingRecoveryNotices(props: { command: Command<RecordingCommands>; disabled: boolean }) {
  const [items, setItems] = useState<UnfinishedTake[]>([]);
  const [files, setFiles] = useState<TakeRecoveryFile[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [reload, setReload] = useState(0);
  const [itemError, setItemError] = useState<{ id: string; text: string } | null>(null);
  const running = useRef(false);
  const { command, disabled } = props;

  useEffect(() => {
    let live = true;
    running.current = true;
    setBusy(true);
    setError('');
    command('unfinished_takes', {})
      .then((reply) => {
        if (live) setItems(reply);
      })
      .catch((failure) => {
        if (live) setError(`Could not check unfinished recordings: ${errorText(failure)}`);
      })
      .finally(() => {
        running.current = false;
        if (live) setBusy(false);
      });
    return () => {
      live = false;
    };
  }, [command, reload]);

  const act = async (id: string, work: () => Promise<void>) => {
    if (running.current || disabled) return;
    running.current = true;
    setBusy(true);
    setItemError(null);
    try {
      await work();
    } catch (failure) {
      setItemError({ id, text: errorText(failure) });
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  const recover = (id: string) =>
    act(id, async () => {
      const found = await command('recover_take', { id });
      if (found.length === 0) throw NO_RECOVERED_FILES;
      setFiles((f) => [...f, ...found]);
      setItems((list) => list.filter((t) => t.id !== id));
    });
  const discard = (id: string) =>
    act(id, async () => {
      await command('discard_take', { id });
      setItems((list) => list.filter((t) => t.id !== id));
    });

  const off = busy || disabled;
  return (
    <>
      {error !== '' ? (
        <div className="notice" role="alert">
          <span>{error}</span>
          <button type="button" disabled={off} onClick={() => setReload((n) => n + 1)}>
            Retry recording recovery check
          </button>
          <button type="button" onClick={() => setError('')}>
            Dismiss recording recovery error
          </button>
        </div>
      ) : null}
      {items
        .filter((t) => !hidden.has(t.id))
        .map((t) => (
          <div key={t.id} className="notice recording-recovery-notice" role="status">
            {confirming === t.id ? (
              <>
                <span>Discard this recording permanently?</span>
                {itemError?.id === t.id ? <span role="alert">{itemError.text}</span> : null}
                <button type="button" disabled={off} onClick={() => void discard(t.id)}>
                  Permanently discard recording
                </button>
                <button type="button" disabled={off} onClick={() => setConfirming(null)}>
                  Keep recording
                </button>
              </>
            ) : (
              <>
                <span>{`Unfinished recording · ${localDateTime(t.started)} · ${Number.isFinite(t.seconds) ? t.seconds.toFixed(1) : '?'} s · Inputs ${t.inputs.join(', ')}`}</span>
                {itemError?.id === t.id ? <span role="alert">{itemError.text}</span> : null}
                <button type="button" disabled={off} onClick={() => void recover(t.id)}>
                  {busy ? 'Please wait…' : 'Recover WAV files'}
                </button>
                <button type="button" disabled={off} onClick={() => setConfirming(t.id)}>
                  Discard recording…
                </button>
                <button type="button" disabled={off} onClick={() => setHidden((h) => new Set([...h, t.id]))}>
                  Not now
                </button>
              </>
            )}
          </div>
        ))}
      {files.length > 0 ? (
        <div className="notice recovered-files" role="status">
          <div>
            <strong>Recovered WAV files</strong>
          </div>
          <div>Saved on this computer. These files have not been added to the open song.</div>
          {files.map((f, i) => (
            <div key={i} className="recovered-file">
              {`Input ${f.input} · ${recoveredPositionText(f)}`}
              <br />
              {f.path}
            </div>
          ))}
          <button type="button" onClick={() => setFiles([])}>
            Dismiss recovered file locations
          </button>
        </div>
      ) : null}
    </>
  );
}
