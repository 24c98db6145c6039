// The drawn half of the Hub request layer: the page loader with its time limit, the page frame
// with its retry countdown, the pager, the access gate and the action runner.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { Args, ArgsOf, HubSessionView, Reply } from '../generated/commands';
import type { Shell } from '../shell/client';
import {
  classify,
  HUB_PAGE_SIZE,
  HUB_TIME_LIMIT_MS,
  hubErrorText,
  isHubError,
  pageCommand,
  retryAfter,
  secondsLeft,
  UNSUPPORTED_PAGE,
  type ClassifiedFailure,
  type HubPage,
  type PageCommandName,
} from './request';

export const HUB_ACCOUNT_CHANGED = 'tunvale-hub-account-changed';

/** The time now, refreshed every second while `running`. */
export function useNow(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return running ? now : Date.now();
}

/** Races a promise against the Hub's time limit; resolves with `timedOut` when the limit came first. */
export function withTimeLimit<T>(promise: Promise<T>, ms: number = HUB_TIME_LIMIT_MS): { result: Promise<T>; cancel: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(TIMED_OUT), ms);
  });
  const result = Promise.race([promise, limit]);
  result.then(
    () => clearTimeout(timer),
    () => clearTimeout(timer),
  );
  return { result, cancel: () => clearTimeout(timer) };
}

/** The rejection of a call given up at its time limit. */
export const TIMED_OUT: unique symbol = Symbol('timed out');

export type LoaderState<T> = { path: string; data: T } | { path: string; error: ClassifiedFailure } | { path: string };

/**
 * Runs the command of a page address. The name and its arguments come as one pair of the
 * union, which TypeScript cannot hand to command() as the one command they name: the pair is
 * spread as that command's arguments by a cast, and each pair's type is checked where
 * pageCommand makes it.
 */
function runPageCommand<K extends PageCommandName>(shell: Pick<Shell, 'command'>, request: { command: K; args: Args[K] }): Promise<Reply[K]> {
  return shell.command(request.command, ...([request.args] as ArgsOf<K>));
}

/** Loads the page at `address`, giving up after 8 s; a state is only used for its own address. */
export function useHubPage(shell: Shell, address: string): { state: LoaderState<unknown> | null; retry: () => void } {
  const [state, setState] = useState<LoaderState<unknown> | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setState({ path: address });
    const request = pageCommand(address);
    if (request === null) {
      setState({ path: address, error: classify(UNSUPPORTED_PAGE, false) });
      return;
    }
    const { result, cancel } = withTimeLimit(runPageCommand(shell, request));
    result.then(
      (data) => {
        if (live) setState({ path: address, data });
      },
      (failure: unknown) => {
        if (live) setState({ path: address, error: classify(failure, failure === TIMED_OUT) });
      },
    );
    return () => {
      live = false;
      cancel();
    };
  }, [shell, address, attempt]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { state: state !== null && state.path === address ? state : { path: address }, retry };
}

/** Loading, a failure with its retry, or the content. */
export function PageFrame(props: { loading: boolean; failure: ClassifiedFailure | null; retry: () => void; children?: ReactNode }) {
  const { failure } = props;
  const waitUntil = failure?.retryable && failure.retryAt !== undefined ? failure.retryAt : 0;
  const now = useNow(waitUntil > Date.now());
  if (failure) {
    const left = secondsLeft(waitUntil, now);
    return (
      <div className="hub-empty" role="alert">
        <h2>{failure.title}</h2>
        <p>{failure.message}</p>
        {failure.retryable ? (
          <button type="button" className="hub-primary" disabled={left > 0} onClick={props.retry}>
            {left > 0 ? `Try again in ${left}s` : 'Try again'}
          </button>
        ) : null}
      </div>
    );
  }
  if (props.loading) {
    return (
      <div className="hub-empty" role="status">
        Loading the Hub…
      </div>
    );
  }
  return <>{props.children}</>;
}

/** The pager under a Hub list. */
export function Pager(props: { label: string; offset: number; page: HubPage | null | undefined; onOffset: (offset: number) => void }) {
  const { offset, page } = props;
  const nav = useRef<HTMLElement | null>(null);
  if (!page || (offset === 0 && page.nextOffset === null)) return null;
  const go = (to: number) => {
    const section = nav.current?.closest<HTMLElement>('.hub');
    if (section) {
      section.focus({ preventScroll: true });
      section.scrollTop = 0;
    }
    props.onOffset(to);
  };
  const count = page.items.length;
  return (
    <nav className="hub-pagination" aria-label={props.label} ref={nav}>
      {offset > 0 && (offset > HUB_PAGE_SIZE || count === 0) ? (
        <button type="button" onClick={() => go(0)}>
          First page
        </button>
      ) : null}
      {offset > 0 ? (
        <button type="button" onClick={() => go(Math.max(0, offset - HUB_PAGE_SIZE))}>
          Previous
        </button>
      ) : null}
      <span>{count === 0 ? 'No items on this page' : `${offset + 1}–${offset + count} of ${page.total}`}</span>
      {page.nextOffset !== null ? (
        <button type="button" onClick={() => go(page.nextOffset as number)}>
          Next page
        </button>
      ) : null}
    </nav>
  );
}

/** The signed-in account as the Hub gives it. */
export interface HubAccount {
  id?: unknown;
  displayName?: unknown;
  email?: unknown;
  emailVerified?: unknown;
  roles?: unknown;
}

/** The account of a session reply, or null when signed out. */
export function sessionAccount(session: HubSessionView | null): HubAccount | null {
  // The account is the Hub's own JSON, carried through: only an object is one.
  const account = session?.account ?? null;
  return account !== null && typeof account === 'object' && !Array.isArray(account) ? account : null;
}

type GateState =
  | { phase: 'checking' }
  | { phase: 'failed'; error: string }
  | { phase: 'unsupported' }
  | { phase: 'ready'; account: HubAccount | null };

/** Whether the Hub offers a capability, and who is signed in; the content only when both allow it. */
export function AccessGate(props: {
  shell: Shell;
  capability: string;
  publicRead?: boolean;
  children: (account: HubAccount | null) => ReactNode;
}) {
  const { shell, capability } = props;
  const [state, setState] = useState<GateState>({ phase: 'checking' });
  const [round, setRound] = useState(0);
  useEffect(() => {
    const again = () => setRound((n) => n + 1);
    window.addEventListener(HUB_ACCOUNT_CHANGED, again);
    return () => window.removeEventListener(HUB_ACCOUNT_CHANGED, again);
  }, []);
  useEffect(() => {
    let live = true;
    setState({ phase: 'checking' });
    const check = async (): Promise<GateState> => {
      const status = await shell.command('hub_status');
      const supported = status.reachable && status.mode !== 'local-demo' && status.capabilities.includes(capability);
      if (!supported) return { phase: 'unsupported' };
      if (!status.capabilities.includes('accounts')) return { phase: 'ready', account: null };
      return { phase: 'ready', account: sessionAccount(await shell.command('hub_session')) };
    };
    const { result, cancel } = withTimeLimit(check());
    result.then(
      (next) => {
        if (live) setState(next);
      },
      (failure: unknown) => {
        if (live) setState({ phase: 'failed', error: failure === TIMED_OUT ? 'Hub access check timed out.' : hubErrorText(failure) });
      },
    );
    return () => {
      live = false;
      cancel();
    };
  }, [shell, capability, round]);

  switch (state.phase) {
    case 'checking':
      return (
        <p className="hub-empty" role="status">
          Checking Hub access…
        </p>
      );
    case 'failed':
      return (
        <div className="hub-empty" role="alert">
          <p>{state.error}</p>
          <button type="button" onClick={() => setRound((n) => n + 1)}>
            Retry access check
          </button>
        </div>
      );
    case 'unsupported':
      return <p className="muted">{`This Hub does not support ${capability.replaceAll('_', ' ')} yet.`}</p>;
  }
  const { account } = state;
  if (!props.publicRead && account === null) return <p className="muted">Sign in using Account to continue.</p>;
  if (!props.publicRead && account !== null && account.emailVerified !== true) {
    return <p className="muted">Verify your account email before publishing changes.</p>;
  }
  // A different account (anonymous counts as one) gets the content built afresh.
  return <GateContent key={account === null ? 'anonymous' : `account:${String(account.id)}`} account={account} render={props.children} />;
}

function GateContent(props: { account: HubAccount | null; render: (account: HubAccount | null) => ReactNode }) {
  return <>{props.render(props.account)}</>;
}

export interface ActionRunner {
  busy: boolean;
  error: string;
  waiting: number;
  disabled: boolean;
  run<T>(operation: () => Promise<T>): Promise<{ value: T } | undefined>;
}

/** Guards a page's write operations: one at a time, and none during a rate limit's wait. */
export function useActionRunner(): ActionRunner {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [until, setUntil] = useState(0);
  const now = useNow(until > Date.now());
  const running = useRef(false);
  const untilRef = useRef(0);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const run = useCallback(async <T,>(operation: () => Promise<T>): Promise<{ value: T } | undefined> => {
    if (running.current || Date.now() < untilRef.current) return undefined;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      const value = await operation();
      return live.current ? { value } : undefined;
    } catch (failure) {
      if (live.current) {
        setError(hubErrorText(failure));
        if (isHubError(failure) && failure.status === 429) {
          untilRef.current = Date.now() + retryAfter(failure) * 1000;
          setUntil(untilRef.current);
        }
      }
      return undefined;
    } finally {
      running.current = false;
      if (live.current) setBusy(false);
    }
  }, []);
  const waiting = secondsLeft(until, now);
  return { busy, error, waiting, disabled: busy || waiting > 0, run };
}

/** The runner's status line. */
export function ActionStatus(props: { runner: ActionRunner }) {
  const { busy, error, waiting } = props.runner;
  return (
    <>
      {busy ? <p role="status">Working…</p> : null}
      {error ? (
        <p role="alert" className="alert">
          {error}
        </p>
      ) : null}
      {waiting > 0 ? <p role="status">{`Try again in ${waiting}s.`}</p> : null}
    </>
  );
}

/** A Hub timestamp in the user's local date and time. */
export function HubDate(props: { iso: string }) {
  const date = new Date(props.iso);
  if (Number.isNaN(date.getTime())) return <span className="muted">Date unavailable</span>;
  const shown = date.toLocaleString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
    timeZoneName: 'short',
  });
  const iso = date.toISOString();
  return (
    <time dateTime={iso} title={iso}>
      {shown}
    </time>
  );
}
