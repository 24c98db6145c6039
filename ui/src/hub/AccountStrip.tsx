// The strip above the Hub destinations: whether the Hub is connected, who is signed in, and a
// small panel to sign in, sign out, check the connection again or go to the sign-up page.
//
// The password lives only in this component's state while the user types it, is sent once with
// hub_login and is emptied after every attempt and whenever the panel closes; it is never kept
// anywhere else or written to a log.

import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { PROGRAM_SITE_NAME, SIGN_UP_PAGE } from '../app/sites';
import type { HubStatus } from '../generated/commands';
import type { Shell } from '../shell/client';
import { HUB_ACCOUNT_CHANGED, sessionAccount, TIMED_OUT, useNow, withTimeLimit, type HubAccount } from './frame';
import { DEFAULT_RETRY_SECONDS, HUB_TIME_LIMIT_MS, isHubError, secondsLeft } from './request';

type Phase = 'checking' | 'ready' | 'failed';

const CHECK_TIMED_OUT = 'The Hub account check timed out. Check the connection and try again.';
const COULD_NOT = 'The Hub could not complete this request. Please try again.';

function failureText(failure: unknown): string {
  if (failure === TIMED_OUT) return CHECK_TIMED_OUT;
  if (isHubError(failure)) return typeof failure.message === 'string' ? failure.message : String(failure.message);
  if (typeof failure === 'string') return failure;
  return COULD_NOT;
}

/** The wait a rate-limited sign-in or sign-out asks for: a retry-after above 0, else 60 s. */
function accountWait(failure: unknown): number {
  if (!isHubError(failure) || failure.status !== 429) return 0;
  const seconds = failure.retryAfterSeconds;
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? seconds : DEFAULT_RETRY_SECONDS;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function AccountStrip(props: { shell: Shell }) {
  const { shell } = props;
  const [phase, setPhase] = useState<Phase>('checking');
  const [status, setStatus] = useState<HubStatus | null>(null);
  const [account, setAccount] = useState<HubAccount | null>(null);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(true);
  const [error, setError] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [until, setUntil] = useState(0);
  const now = useNow(until > Date.now());
  const waiting = secondsLeft(until, now);

  const latest = useRef(0);
  const busyRef = useRef(true);
  const untilRef = useRef(0);
  const button = useRef<HTMLButtonElement | null>(null);
  const setBusyBoth = (value: boolean) => {
    busyRef.current = value;
    setBusy(value);
  };

  const accountsAvailable = phase === 'ready' && status !== null && status.reachable && status.capabilities.includes('accounts');
  const accountsRef = useRef(false);
  accountsRef.current = accountsAvailable;

  const check = async () => {
    const number = ++latest.current;
    setBusyBoth(true);
    setError('');
    setPhase('checking');
    let gotStatus = false;
    try {
      const answer = await withTimeLimit(shell.command('hub_status'), HUB_TIME_LIMIT_MS).result;
      if (number !== latest.current) return;
      gotStatus = true;
      setPhase('ready');
      setStatus(answer);
      setAccount(null);
      if (answer.reachable && answer.capabilities.includes('accounts')) {
        const session = await withTimeLimit(shell.command('hub_session'), HUB_TIME_LIMIT_MS).result;
        if (number === latest.current) setAccount(sessionAccount(session));
      }
    } catch (failure) {
      if (number !== latest.current) return;
      if (!gotStatus) setPhase('failed');
      setError(failureText(failure));
    } finally {
      if (number === latest.current) setBusyBoth(false);
    }
  };

  useEffect(() => {
    void check();
    return () => {
      // Every answer still on its way is stale once the strip is gone.
      latest.current++;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shell]);

  const signInOrOut = async (signOut: boolean, typed = '') => {
    if (busyRef.current || Date.now() < untilRef.current || (!signOut && !accountsRef.current)) return;
    const number = ++latest.current;
    setBusyBoth(true);
    setError('');
    try {
      let next: HubAccount | null = null;
      if (signOut) await shell.command('hub_logout');
      else next = sessionAccount(await shell.command('hub_login', { email: email.trim(), password: typed }));
      if (number !== latest.current) return;
      setAccount(next);
      window.dispatchEvent(new Event(HUB_ACCOUNT_CHANGED));
    } catch (failure) {
      if (number !== latest.current) return;
      setError(failureText(failure));
      const wait = accountWait(failure);
      if (wait > 0) {
        untilRef.current = Date.now() + wait * 1000;
        setUntil(untilRef.current);
      }
    } finally {
      if (number === latest.current) setBusyBoth(false);
      setPassword('');
    }
  };

  const recheck = () => {
    if (busyRef.current || Date.now() < untilRef.current) return;
    void check();
  };

  const close = () => {
    setOpen(false);
    setPassword('');
    button.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !open) return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // The password is handed over once and the field emptied, whatever the answer.
    const typed = password;
    void signInOrOut(false, typed);
  };

  const signUp = () => {
    shell.command('open_url', { url: SIGN_UP_PAGE }).catch((failure: unknown) => setError(failureText(failure)));
  };

  let words = 'CONNECTING TO HUB';
  let light = 'checking';
  if (phase === 'failed') [words, light] = ['HUB CONNECTION FAILED', 'failed'];
  else if (phase === 'ready') {
    if (status?.reachable && status.mode === 'local-demo') [words, light] = ['LOCAL HUB · DEMO CATALOG', 'demo'];
    else [words, light] = status?.reachable ? ['HUB CONNECTED', 'connected'] : ['HUB UNAVAILABLE', 'unavailable'];
  }
  const name = account ? text(account.displayName) : '';
  let line = 'Studio works offline. Reconnect to use your Hub account.';
  if (phase === 'checking') line = 'Checking the Hub connection…';
  else if (phase === 'ready' && status?.reachable) {
    line = accountsAvailable
      ? 'Your account connects your music and community activity.'
      : 'Accounts are not available on this Hub yet. You can still browse and use Studio.';
  }
  const disabled = busy || waiting > 0;

  return (
    <section className="hub-account" aria-label="Hub account" data-phase={phase} data-light={light} onKeyDown={onKeyDown}>
      <div className="hub-status">
        <i />
        <span>{words}</span>
        <button
          type="button"
          ref={button}
          aria-controls="hub-account-panel"
          aria-expanded={open}
          onClick={() => {
            setOpen((o) => !o);
            setPassword('');
          }}
        >
          {account ? name : 'Account'}
        </button>
      </div>
      {open ? (
        <div id="hub-account-panel" className="hub-account-panel">
          <h2>{account ? `Signed in as ${name}` : 'Your Hub account'}</h2>
          <p>{line}</p>
          {account && text(account.email) !== '' ? (
            <p>
              {text(account.email)}
              {account.emailVerified === false ? ' · Email verification required before posting' : ''}
            </p>
          ) : null}
          {accountsAvailable && !account ? (
            <form onSubmit={submit}>
              <label>
                Email
                <input type="email" autoComplete="username" required maxLength={254} value={email} onChange={(e) => setEmail(e.target.value)} />
              </label>
              <label>
                Password
                <input
                  type="password"
                  autoComplete="current-password"
                  required
                  maxLength={256}
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </label>
              <button type="submit" className="hub-primary" disabled={disabled}>
                {busy ? 'Signing in…' : waiting > 0 ? `Try again in ${waiting}s` : 'Sign in'}
              </button>
              <p>
                No account yet?{' '}
                <button type="button" className="hub-link" onClick={signUp}>
                  {`Sign up at ${PROGRAM_SITE_NAME}`}
                </button>
              </p>
            </form>
          ) : null}
          {error ? (
            <p className="alert" role="alert">
              {error}
            </p>
          ) : null}
          <div className="hub-account-actions">
            {account ? (
              <button type="button" disabled={disabled} onClick={() => void signInOrOut(true)}>
                Sign out
              </button>
            ) : null}
            <button type="button" disabled={disabled} onClick={recheck}>
              {busy ? 'Checking…' : 'Check connection'}
            </button>
            <button type="button" onClick={close}>
              Close
            </button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
