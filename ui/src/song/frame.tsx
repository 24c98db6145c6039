// The frame every song dialog shares (a form on the scrim with its eyebrow, heading, error line
// and buttons), the edit sender that applies a dialog's edits as one undo step, the beats field
// and the dialogs' tap tempo button.

import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { EditOperation } from '../generated/commands';
import { errorText } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import { DialogTapTempo, FRACTIONS, type BeatsValue } from './checks';

export interface SongDialogFrameProps {
  id: string;
  eyebrow: string;
  title: string;
  error: string;
  busy: boolean;
  ok?: string;
  wide?: boolean;
  onSubmit(): void;
  close(): void;
  children: ReactNode;
  onKeyDown?(e: KeyboardEvent<HTMLFormElement>): void;
}

export function SongDialogFrame(props: SongDialogFrameProps) {
  useFocusTrap(true);
  const submit = () => {
    if (!props.busy) props.onSubmit();
  };
  return (
    <div className="scrim">
      <form
        className={`dialog song-dialog${props.wide ? ' wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={props.id}
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
        onKeyDown={(e) => {
          props.onKeyDown?.(e);
          if (e.defaultPrevented) return;
          if (e.key === 'Escape') {
            e.stopPropagation();
            props.close();
          } else if (e.key === 'Enter' && e.target === e.currentTarget) {
            e.preventDefault();
            submit();
          }
        }}
      >
        <div className="eyebrow">{props.eyebrow}</div>
        <h2 id={props.id}>{props.title}</h2>
        <div className="dialog-rows">{props.children}</div>
        {props.error ? (
          <p className="dialog-error" role="alert">
            {props.error}
          </p>
        ) : null}
        <div className="dialog-actions">
          <button type="button" onClick={props.close}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={props.busy}>
            {props.ok ?? 'OK'}
          </button>
        </div>
      </form>
    </div>
  );
}

export type SendResult = { error: string } | { edits: EditOperation[] };

export interface EditSender {
  error: string;
  setError(text: string): void;
  busy: boolean;
  send(result: SendResult): void;
  /** Runs any work as the dialog's one step: busy meanwhile, closed after, the failure shown. */
  run(work: () => Promise<unknown>): void;
}

/** The edit sender of a dialog: an empty list closes; a failure keeps the dialog open with its sentence. */
export function useEditSender(apply: (edits: EditOperation[]) => Promise<unknown>, close: () => void): EditSender {
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = (work: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    work().then(
      () => {
        running.current = false;
        close();
      },
      (failure: unknown) => {
        running.current = false;
        setBusy(false);
        setError(errorText(failure));
      },
    );
  };
  return {
    error,
    setError,
    busy,
    run,
    send(result) {
      if ('error' in result) {
        setError(result.error);
        return;
      }
      if (result.edits.length === 0) {
        close();
        return;
      }
      run(() => apply(result.edits));
    },
  };
}

export function BeatsField(props: { label: string; value: BeatsValue; onChange(value: BeatsValue): void; disabled?: boolean }) {
  const { value } = props;
  return (
    <fieldset className="beats-field" disabled={props.disabled}>
      <legend>{props.label}</legend>
      <label>
        Beats
        <input type="number" min={0} max={16} value={value.beats} onChange={(e) => props.onChange({ ...value, beats: e.currentTarget.value })} />
      </label>
      <label>
        Fraction of a beat
        <select value={value.fraction} onChange={(e) => props.onChange({ ...value, fraction: Number(e.currentTarget.value) })}>
          {FRACTIONS.map(([text, n]) => (
            <option key={n} value={n}>
              {text}
            </option>
          ))}
        </select>
      </label>
      <span>beats</span>
    </fieldset>
  );
}

/** The tap button of the Tempo and Track Effects dialogs with its status. */
export function DialogTapButton(props: { onTempo(bpm: number): void; disabled?: boolean; now?: () => number }) {
  const [tap] = useState(() => new DialogTapTempo());
  const [status, setStatus] = useState('');
  return (
    <span className="dialog-tap">
      <button
        type="button"
        disabled={props.disabled}
        onClick={() => {
          const pressed = tap.press((props.now ?? performance.now.bind(performance))());
          setStatus(pressed.status);
          if (pressed.bpm !== null) props.onTempo(pressed.bpm);
        }}
      >
        Tap
      </button>
      <span className="muted" role="status">
        {status}
      </span>
    </span>
  );
}
