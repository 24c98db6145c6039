// File > Export audio…: renders the whole song as a stereo mix into a chosen folder, with the
// render's progress, a cancel, and each written file's duration, loudness and true peak.

import { useEffect, useRef, useState } from 'react';
import type { ExportProgress, ExportRequest, ExportResult } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { measurement, overallFraction } from './readers';

export const CANCEL_FAILED = 'Could not cancel: ';

export type ExportFormat = 'wav' | 'flac' | 'mp3';
export type ExportShell = Pick<Shell, 'command' | 'on' | 'openDialog'>;

/** The request sent for a mix: 48 kHz, 24-bit or 320 kbps, no loudness normalisation. */
export function exportRequest(folder: string, format: ExportFormat): ExportRequest {
  return { folder, what: 'mix', format, sampleRate: 48000, bitDepth: 24, mp3Kbps: 320, normalize: null };
}

export function ExportAudioDialog(props: { shell: ExportShell; onClose(): void }) {
  const { shell } = props;
  const [folder, setFolder] = useState('');
  const [format, setFormat] = useState<ExportFormat>('wav');
  const [exporting, setExporting] = useState(false);
  const [choosing, setChoosing] = useState(false);
  const [error, setError] = useState('');
  const [result, setResult] = useState<ExportResult | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const [listening, setListening] = useState(false);
  const running = useRef(false);
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  useFocusTrap(true);

  const choose = async () => {
    if (running.current) return;
    running.current = true;
    setChoosing(true);
    setError('');
    try {
      const chosen = await shell.openDialog({ title: 'Export audio folder', directory: true, multiple: false });
      const path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
      if (typeof path === 'string' && path !== '' && !gone.current) setFolder(path);
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (!gone.current) setChoosing(false);
    }
  };

  const run = async () => {
    if (running.current || folder === '') return;
    running.current = true;
    setExporting(true);
    setError('');
    setResult(null);
    setCancelling(false);
    setProgress(null);
    let accepting = true;
    let unlisten: (() => void) | null = null;
    try {
      try {
        unlisten = await shell.on('export-progress', (payload) => {
          if (!accepting || gone.current) return;
          if (overallFraction(payload) !== null) setProgress(payload);
        });
      } catch {
        // The export still runs; it only shows no progress.
      }
      if (!gone.current) setListening(true);
      const reply = await shell.command('export_audio', { request: exportRequest(folder, format) });
      if (!gone.current) setResult(reply);
    } catch (failure) {
      if (!gone.current) setError(`Export failed: ${errorText(failure)}`);
    } finally {
      accepting = false;
      unlisten?.();
      running.current = false;
      if (!gone.current) {
        // A cancel that failed is about an export that has now ended: its sentence goes with it.
        setError((shown) => (shown.startsWith(CANCEL_FAILED) ? '' : shown));
        setExporting(false);
        setListening(false);
        setCancelling(false);
      }
    }
  };

  const cancel = async () => {
    if (cancelling) return;
    setCancelling(true);
    try {
      await shell.command('cancel_export');
    } catch (failure) {
      // Told only while the export it could not cancel still runs.
      if (!gone.current && running.current) {
        setError(`${CANCEL_FAILED}${errorText(failure)}`);
        setCancelling(false);
      }
    }
  };

  const overall = progress === null ? null : overallFraction(progress);
  const locked = exporting || choosing;
  return (
    <div className="scrim">
      <section
        className="dialog audio-export"
        role="dialog"
        aria-modal="true"
        aria-labelledby="audio-export-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!running.current) props.onClose();
        }}
      >
        <h2 id="audio-export-heading">Export audio</h2>
        <p>Full-song stereo mix at 48 kHz. WAV and FLAC use 24-bit; MP3 uses 320 kbps.</p>
        <p className="muted">Includes the master chain. Practice speed, loop, metronome and count-in are excluded. Loudness normalization is off.</p>
        <fieldset disabled={locked}>
          <label>
            Format{' '}
            <select value={format} onChange={(e) => setFormat(e.target.value as ExportFormat)}>
              <option value="wav">WAV</option>
              <option value="flac">FLAC</option>
              <option value="mp3">MP3</option>
            </select>
          </label>
          <button type="button" onClick={() => void choose()}>
            Choose output folder…
          </button>
          {folder !== '' ? <div className="export-path">{folder}</div> : <div>Choose a folder before exporting.</div>}
        </fieldset>
        {exporting ? (
          <div>
            <div role="status">{cancelling ? 'Cancelling export…' : 'Rendering audio…'}</div>
            {overall === null ? (
              <progress className="export-progress" aria-label="Audio export progress" max={1} />
            ) : (
              <progress className="export-progress" aria-label="Audio export progress" max={1} value={overall} />
            )}
            {progress !== null && overall !== null ? <div>{`${progress.label} · ${Math.round(overall * 100)}% rendered`}</div> : null}
            {overall !== null && overall >= 1 ? <div>Finishing output files…</div> : null}
          </div>
        ) : null}
        {error !== '' ? <p role="alert">{error}</p> : null}
        {result ? <ExportResultView result={result} /> : null}
        <div className="dialog-actions">
          <button type="button" disabled={locked || folder === ''} onClick={() => void run()}>
            Export mix
          </button>
          {exporting ? (
            <button type="button" disabled={cancelling || !listening} onClick={() => void cancel()}>
              Cancel export
            </button>
          ) : null}
          <button type="button" disabled={locked} onClick={() => props.onClose()}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}

function ExportResultView(props: { result: ExportResult }) {
  const r = props.result;
  return (
    <div className="export-result" role="status">
      <h3>{r.cancelled ? 'Export cancelled' : 'Export complete'}</h3>
      {r.files.length === 0 ? <p>No files were written.</p> : null}
      {r.files.map((f, i) => (
        <div key={i}>
          <div className="export-path">
            <strong>{f.label}</strong>: {f.path}
          </div>
          <dl className="export-measurements">
            <dt>Duration</dt>
            <dd>{measurement(f.seconds, 's')}</dd>
            <dt>Integrated loudness</dt>
            <dd>{measurement(f.lufs, 'LUFS')}</dd>
            <dt>True peak</dt>
            <dd>{measurement(f.truePeakDb, 'dBTP')}</dd>
          </dl>
          {typeof f.truePeakDb === 'number' && f.truePeakDb > 0 ? <p>True peak above 0 dBTP.</p> : null}
        </div>
      ))}
      {r.notes.map((n, i) => (
        <p key={`n${i}`}>{n}</p>
      ))}
      {r.skipped.length > 0 ? <p>{`Skipped: ${r.skipped.join('; ')}`}</p> : null}
    </div>
  );
}
