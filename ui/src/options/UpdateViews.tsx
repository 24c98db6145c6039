// The update panel (Help > Check for updates…), the quiet update notice of the main window and
// the playback warnings notice.

import { useEffect, useRef, useState } from 'react';
import type { UpdateStatus } from '../generated/commands';
import { errorText, shell as pageShell, type Shell } from '../shell/client';
import { quietUpdateCheck, shownWarnings } from './updates';

type Step = 'checking' | 'downloading' | 'starting' | null;

const STEP_TEXT: Record<Exclude<Step, null>, string> = {
  checking: 'Checking for updates…',
  downloading: 'Downloading and verifying installer…',
  starting: 'Starting installer…',
};

export function UpdatePanel(props: { onClose: () => void; shell?: Shell }) {
  const shell = props.shell ?? pageShell();
  const [step, setStep] = useState<Step>(null);
  const [check, setCheck] = useState<UpdateStatus | null>(null);
  const [installer, setInstaller] = useState<string | null>(null);
  const [error, setError] = useState('');

  // Each step shows while it runs; what lands after the panel closed sets nothing (React drops it).
  const runStep = async (name: Exclude<Step, null>, work: () => Promise<void>) => {
    setStep(name);
    setError('');
    try {
      await work();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setStep(null);
    }
  };
  const checkNow = () =>
    runStep('checking', async () => {
      setCheck(await shell.command('update_check'));
    });

  useEffect(() => {
    void checkNow();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const download = () =>
    runStep('downloading', async () => {
      const path = await shell.command('update_download');
      if (path === '') setError('No installer was returned. Please try downloading again.');
      else setInstaller(path);
    });
  const install = () =>
    runStep('starting', async () => {
      if (installer !== null) await shell.command('update_install', { path: installer });
    });

  const available = check?.available ?? null;
  const running = step !== null;
  return (
    <section className="notice update-panel" role="region" aria-label="Update details">
      <h2>Tunvale updates</h2>
      {step ? <p role="status">{STEP_TEXT[step]}</p> : null}
      {check && !check.configured ? <p>Updates aren't set up yet.</p> : null}
      {check && check.configured && !available ? <p>Tunvale {check.current} is the latest version.</p> : null}
      {check && check.configured && available ? (
        <div className="update-release">
          <p>
            Version {available.version} available · Installed {check.current}
          </p>
          {available.pubDate ? <p className="muted">Published {available.pubDate}</p> : null}
          <p className="update-notes">{available.notes.trim() !== '' ? available.notes : 'No release notes provided.'}</p>
          {installer ? <p>Download verified. Save your song and stop recording before installing. Tunvale will close and restart.</p> : null}
        </div>
      ) : null}
      {error !== '' ? (
        <p role="alert" className="error">
          {error}
        </p>
      ) : null}
      <div className="buttons">
        {installer === null ? (
          <button type="button" disabled={running} onClick={() => void checkNow()}>
            Check again
          </button>
        ) : null}
        {check?.configured && available ? (
          installer === null ? (
            <button type="button" className="primary" disabled={running} onClick={() => void download()}>
              Download update
            </button>
          ) : (
            <button type="button" className="primary" disabled={running} onClick={() => void install()}>
              Install and restart
            </button>
          )
        ) : null}
        <button type="button" disabled={running} onClick={props.onClose}>
          Close updates
        </button>
      </div>
    </section>
  );
}

/** The quiet notice: checks once, 20 s after start and when nothing records, and offers the install. */
export function UpdateNotice(props: { recording: boolean; hidden: boolean; delayMs?: number; shell?: Shell; storage?: Storage | null; now?: () => number }) {
  const shell = props.shell ?? pageShell();
  const delay = props.delayMs ?? 20000;
  const [due, setDue] = useState(false);
  const [ready, setReady] = useState<{ version: string; path: string } | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  const checked = useRef(false);

  useEffect(() => {
    const timer = setTimeout(() => setDue(true), delay);
    return () => clearTimeout(timer);
  }, [delay]);

  useEffect(() => {
    if (!due || props.recording || checked.current) return;
    checked.current = true;
    let storage: Storage | null;
    try {
      storage = props.storage !== undefined ? props.storage : window.localStorage;
    } catch {
      storage = null;
    }
    void quietUpdateCheck(shell, storage, (props.now ?? Date.now)()).then((found) => {
      if (found) setReady(found);
    });
  }, [due, props.recording, props.storage, props.now, shell]);

  if (!ready || dismissed || props.hidden) return null;
  return (
    <div className="notice update-notice" role="status">
      <span>
        Tunvale {ready.version} is ready to install.{props.recording ? ' Stop recording first.' : ''}
      </span>
      <button
        type="button"
        className="primary"
        disabled={props.recording || starting}
        onClick={() => {
          setStarting(true);
          setError('');
          shell
            .command('update_install', { path: ready.path })
            .catch((failure: unknown) => setError(errorText(failure)))
            .finally(() => setStarting(false));
        }}
      >
        {starting ? 'Starting…' : 'Install now'}
      </button>
      <button type="button" onClick={() => setDismissed(true)}>
        Later
      </button>
      {error !== '' ? <span className="error">{error}</span> : null}
    </div>
  );
}

export function PlaybackWarnings(props: { warnings: readonly string[] }) {
  const shown = shownWarnings(props.warnings);
  if (shown.length === 0) return null;
  return (
    <div className="notice playback-warnings" role="status">
      <span>Playback needs attention: {shown[0]}</span>
      {shown.length > 1 ? (
        <details>
          <summary>All playback warnings ({shown.length})</summary>
          <ul>
            {shown.map((w) => (
              <li key={w}>{w}</li>
            ))}
          </ul>
        </details>
      ) : null}
    </div>
  );
}
