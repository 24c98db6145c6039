// Help > Ask about Tunvale: a typed question answered from the answer index, with the steps, the
// commands the answer names ("Show me"), its Help topic and other candidates. With the optional
// local model installed the model picks among the top eight; the panel at the foot downloads,
// installs from a file, cancels or removes that model.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { PROGRAM_SITE_NAME } from '../app/sites';
import type { AskModelStatus, AskProgress } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import type { Answer } from './answers';
import { commandsFor, prompt, rank, readReply, topicTitle, type RunnableEntry } from './rank';

export type AskShell = Pick<Shell, 'command' | 'on' | 'openDialog'>;

export const MAX_QUESTION = 300;

/** The model's state as `ask_status` gives it. */
export type ModelStatus = AskModelStatus;

/** What the dialog takes when `ask_status` fails (or its reply is not of its type): no model and no download. */
const UNKNOWN_STATUS: ModelStatus = { installed: false, downloadable: false, size: 0, busy: false };

/** Bytes in GB with one decimal. */
export function gigabytes(bytes: number): string {
  return `${(bytes / 1e9).toFixed(1)} GB`;
}

/** An `ask-install-progress` report. */
export type InstallProgress = AskProgress;

/** The percent of a download: 0 without a total. */
export function percentOf(p: InstallProgress): number {
  return p.total > 0 ? Math.max(0, Math.min(100, Math.round((100 * p.done) / p.total))) : 0;
}

export type AskResult =
  | { kind: 'answer'; answer: Answer; others: Answer[]; chosen: boolean }
  | { kind: 'choose'; choices: Answer[] }
  | { kind: 'none'; near: Answer[] }
  | { kind: 'error'; message: string; choices: Answer[] };

/** A step with its braced names in bold, without the braces. */
function stepNodes(step: string): ReactNode[] {
  return step.split(/(\{[^{}]*\})/).map((part, i) => (part.startsWith('{') && part.endsWith('}') ? <strong key={i}>{part.slice(1, -1)}</strong> : part));
}

function AnswerList(props: { answers: readonly Answer[]; pick(a: Answer): void }) {
  return (
    <ul className="ask-others">
      {props.answers.map((a) => (
        <li key={a.id}>
          <button type="button" className="link-button" onClick={() => props.pick(a)}>
            {a.title}
          </button>
        </li>
      ))}
    </ul>
  );
}

export interface AskDialogProps {
  shell: AskShell;
  /** The command palette's entries, without Ask itself. */
  entries: readonly RunnableEntry[];
  onClose(): void;
  /** Closes Ask and opens the Help topics at a topic. */
  onHelp(topic: string): void;
}

export function AskDialog(props: AskDialogProps) {
  const { shell } = props;
  const [question, setQuestion] = useState('');
  const [asked, setAsked] = useState('');
  const [result, setResult] = useState<AskResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<ModelStatus | null>(null);
  const request = useRef(0);
  const busyRef = useRef(false);
  const statusRef = useRef<ModelStatus | null>(null);
  const gone = useRef(false);
  const field = useRef<HTMLTextAreaElement>(null);
  useFocusTrap(true);

  const readStatus = async () => {
    let next: ModelStatus;
    try {
      next = await shell.command('ask_status');
    } catch {
      next = UNKNOWN_STATUS;
    }
    if (gone.current) return;
    statusRef.current = next;
    setStatus(next);
  };

  useEffect(() => {
    gone.current = false;
    field.current?.focus();
    void readStatus();
    return () => {
      gone.current = true;
    };
  }, []);

  const ask = async () => {
    const q = question.trim();
    if (q === '' || busyRef.current) return;
    const n = ++request.current;
    setAsked(q);
    setResult(null);
    const candidates = rank(q, 8);
    if (candidates.length === 0) {
      setResult({ kind: 'none', near: [] });
      return;
    }
    if (statusRef.current?.installed !== true) {
      setResult({ kind: 'answer', answer: candidates[0]!, others: candidates.slice(1, 4), chosen: false });
      return;
    }
    busyRef.current = true;
    setBusy(true);
    try {
      const { system, user } = prompt(q, candidates);
      const reply = await shell.command('ask_chat', {
        messages: [
          { role: 'system', content: system },
          { role: 'user', content: user },
        ],
      });
      if (gone.current || n !== request.current) return;
      const read = readReply(reply, candidates);
      if (read === null) setResult({ kind: 'choose', choices: candidates.slice(0, 4) });
      else if (read === 'none') setResult({ kind: 'none', near: candidates.slice(0, 3) });
      else setResult({ kind: 'answer', answer: read, others: candidates.filter((c) => c !== read).slice(0, 3), chosen: true });
    } catch (failure) {
      if (gone.current || n !== request.current) return;
      setResult({ kind: 'error', message: errorText(failure), choices: candidates.slice(0, 4) });
    } finally {
      if (n === request.current) {
        busyRef.current = false;
        if (!gone.current) setBusy(false);
      }
    }
  };

  const pick = (chosen: Answer, list: readonly Answer[]) => setResult({ kind: 'answer', answer: chosen, others: list.filter((a) => a !== chosen).slice(0, 3), chosen: true });

  const answer = result?.kind === 'answer' ? result : null;
  const showMe = answer ? commandsFor(answer.answer, props.entries) : [];
  return (
    <div
      className="scrim"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onClose();
      }}
    >
      <section
        className="dialog ask-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="ask-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          props.onClose();
        }}
      >
        <header className="ask-head">
          <div>
            <p className="eyebrow">ASK</p>
            <h2 id="ask-heading">Ask about Tunvale</h2>
          </div>
          <button type="button" onClick={() => props.onClose()}>
            Close
          </button>
        </header>
        <form
          className="ask-form"
          onSubmit={(e) => {
            e.preventDefault();
            void ask();
          }}
        >
          <textarea
            ref={field}
            aria-label="Your question"
            placeholder="How do I record my guitar?"
            rows={2}
            maxLength={MAX_QUESTION}
            value={question}
            onChange={(e) => setQuestion(e.target.value.slice(0, MAX_QUESTION))}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void ask();
              }
            }}
          />
          <button type="submit" className="primary" disabled={busy || question.trim() === ''}>
            Ask
          </button>
        </form>
        <div className="ask-result" role="region" aria-label="Answer" aria-live="polite" aria-busy={busy}>
          {busy ? <p className="ask-thinking">Finding the answer…</p> : null}
          {!busy && result === null ? (
            <p className="ask-hint">
              {"Ask how to do something in Tunvale. Every answer is written from Tunvale's own Help and checked against the app; nothing is sent anywhere."}
              {status !== null && !status.installed ? " Without Ask's AI you get the closest answer by its words." : null}
            </p>
          ) : null}
          {answer ? (
            <>
              {!answer.chosen ? <p className="ask-closest">Closest answer:</p> : null}
              <h3 className="ask-title">{answer.answer.title}</h3>
              <div className="ask-answer">
                {answer.answer.steps.length === 1 ? (
                  <p>{stepNodes(answer.answer.steps[0]!)}</p>
                ) : (
                  <ol>
                    {answer.answer.steps.map((s, i) => (
                      <li key={i}>{stepNodes(s)}</li>
                    ))}
                  </ol>
                )}
              </div>
              {showMe.length > 0 ? (
                <div className="ask-showme" role="group" aria-label="Show me">
                  {showMe.map((entry) => (
                    <button
                      key={entry.id}
                      type="button"
                      onClick={() => {
                        props.onClose();
                        entry.run();
                      }}
                    >
                      {`Show me: ${entry.label}`}
                    </button>
                  ))}
                </div>
              ) : null}
              <p className="ask-read-more">
                {'Read more: '}
                <button type="button" className="link-button" onClick={() => props.onHelp(answer.answer.topic)}>
                  {topicTitle(answer.answer.topic)}
                </button>
              </p>
              {answer.others.length > 0 ? (
                <div className="ask-more" role="group" aria-label="Other answers">
                  <p>Not it? Other answers:</p>
                  <AnswerList answers={answer.others} pick={(a) => pick(a, answer.others)} />
                </div>
              ) : null}
            </>
          ) : null}
          {result?.kind === 'choose' ? (
            <>
              <p>Which of these do you mean?</p>
              <AnswerList answers={result.choices} pick={(a) => pick(a, result.choices)} />
            </>
          ) : null}
          {result?.kind === 'none' ? (
            <>
              <p>
                {"The Help doesn't cover “"}
                {asked}
                {'”. Try other words, or look through '}
                <button type="button" className="link-button" onClick={() => props.onHelp('start')}>
                  Help topics
                </button>
                .
              </p>
              {result.near.length > 0 ? (
                <>
                  <p>Nearest answers in the Help:</p>
                  <AnswerList answers={result.near} pick={(a) => pick(a, result.near)} />
                </>
              ) : null}
            </>
          ) : null}
          {result?.kind === 'error' ? (
            <>
              <p role="alert">{result.message}</p>
              {result.choices.length > 0 ? (
                <>
                  <p>Answers that may fit:</p>
                  <AnswerList answers={result.choices} pick={(a) => pick(a, result.choices)} />
                </>
              ) : null}
            </>
          ) : null}
        </div>
        {status !== null ? <ModelPanel shell={shell} status={status} reload={readStatus} /> : null}
      </section>
    </div>
  );
}

/** The foot of Ask: the local model installed, being installed, or offered. */
export function ModelPanel(props: { shell: AskShell; status: ModelStatus; reload(): Promise<void> }) {
  const { shell, status } = props;
  const [progress, setProgress] = useState<InstallProgress | null>(null);
  const [working, setWorking] = useState(status.busy);
  const [error, setError] = useState('');
  const gone = useRef(false);
  const reload = useRef(props.reload);
  reload.current = props.reload;

  useEffect(() => {
    gone.current = false;
    const unlisteners: Array<() => void> = [];
    const keep = (u: () => void) => {
      if (gone.current) u();
      else unlisteners.push(u);
    };
    void shell
      .on('ask-install-progress', (p) => {
        if (gone.current) return;
        setProgress(p);
        setWorking(true);
      })
      .then(keep, () => {});
    void shell
      .on('ask-install-done', () => {
        if (gone.current) return;
        setWorking(false);
        setProgress(null);
        void reload.current();
      })
      .then(keep, () => {});
    return () => {
      gone.current = true;
      for (const u of unlisteners.splice(0)) u();
    };
  }, [shell]);

  const act = async (run: () => Promise<unknown>) => {
    setWorking(true);
    setError('');
    setProgress(null);
    try {
      await run();
    } catch (failure) {
      const text = errorText(failure);
      if (!gone.current && text !== 'Cancelled.') setError(text);
    } finally {
      // The status is read before working ends, so that the panel does not show the old state
      // (say, still installed after a removal) in between.
      if (!gone.current) await reload.current();
      if (!gone.current) setWorking(false);
    }
  };

  const installFile = async () => {
    const chosen = await shell.openDialog({ title: "Install Ask's AI", multiple: false, directory: false, filters: [{ name: "Ask's AI for Tunvale", extensions: ['zip'] }] });
    const path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
    if (typeof path === 'string' && path !== '') await shell.command('ask_install_file', { path });
  };

  const alert = error !== '' ? <p role="alert">{error}</p> : null;
  const size = gigabytes(status.size);
  if (status.installed && !working) {
    return (
      <div className="ask-model-foot">
        <p className="ask-model ask-model-installed">
          {`Ask's AI is installed on this computer (${size}). `}
          <button type="button" className="link-button" onClick={() => void act(() => shell.command('ask_remove'))}>
            Remove it
          </button>
        </p>
        {alert}
      </div>
    );
  }
  if (!status.downloadable) return null;
  const percent = progress ? percentOf(progress) : 0;
  return (
    <div className="ask-model" role="group" aria-label="Ask's AI">
      {working ? (
        <>
          <p role="status">
            {progress?.phase === 'check' ? 'Checking the download…' : progress?.phase === 'unpack' ? 'Installing…' : `Downloading Ask's AI… ${percent}%`}
          </p>
          {progress === null || progress.phase === 'download' ? (
            <progress aria-label="Ask's AI download" max={100} value={percent} />
          ) : (
            <progress aria-label="Ask's AI download" max={100} />
          )}
          <button type="button" onClick={() => void act(() => shell.command('ask_cancel'))}>
            Cancel
          </button>
        </>
      ) : (
        <>
          <p>
            <strong>Get Ask's AI</strong>
            {` so Ask understands questions in your own words: a ${size} download from ${PROGRAM_SITE_NAME} that runs on this computer, offline, with nothing sent anywhere.`}
          </p>
          <div className="ask-model-actions">
            <button type="button" className="primary" onClick={() => void act(() => shell.command('ask_install'))}>
              {`Download Ask's AI (${size})`}
            </button>
            <button type="button" onClick={() => void act(installFile)}>
              Install from a file…
            </button>
          </div>
        </>
      )}
      {alert}
    </div>
  );
}
