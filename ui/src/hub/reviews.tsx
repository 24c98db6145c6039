// The reviews section of a song page, the report control under songs, reviews, discussions and
// posts, the moderation queue, and the check that tells a moderator from anyone else.

import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import type { Shell } from '../shell/client';
import { PROGRAM_SITE_NAME } from '../app/sites';
import { counted } from './cover';
import { AccessGate, ActionStatus, HUB_ACCOUNT_CHANGED, HubDate, sessionAccount, TIMED_OUT, useActionRunner, useHubPage, useNow, withTimeLimit, type HubAccount } from './frame';
import { readReports, readReviews, type Report, type Review } from './readers';
import { classify, HUB_PAGE_SIZE, hubErrorText, hubTextLength, newIdempotencyKey, secondsLeft, writeRevision, type ClassifiedFailure, type HubPage } from './request';

export const REVIEW_LIMIT = 4000;
export const REPORT_LIMIT = 10000;
export const NOTE_LIMIT = 4000;
export const REPORT_PAGE_SIZE = 24;

export const REPORT_REASONS = [
  ['copyright', 'Copyright'],
  ['spam', 'Spam'],
  ['abuse', 'Abuse or harassment'],
  ['other', 'Something else'],
] as const;

export type ReportTarget = 'song' | 'review' | 'thread' | 'post';

const TARGET_WORDS: Record<ReportTarget, string> = { song: 'this song', review: 'this review', thread: 'this discussion', post: 'this post' };

const within = (text: string, most: number) => {
  const n = hubTextLength(text);
  return n >= 1 && n <= most;
};

// ---- reviews

export function ReviewsSection(props: { shell: Shell; songId: string }) {
  return (
    <section className="hub-reviews" aria-label="Player reviews">
      <AccessGate shell={props.shell} capability="reviews" publicRead>
        {() => <ReviewsList shell={props.shell} songId={props.songId} />}
      </AccessGate>
    </section>
  );
}

function ReviewsList(props: { shell: Shell; songId: string }) {
  const { shell, songId } = props;
  const [offset, setOffset] = useState(0);
  const [generation, setGeneration] = useState(0);
  const { state, retry } = useHubPage(shell, `/songs/${encodeURIComponent(songId)}/reviews?offset=${offset}&limit=${HUB_PAGE_SIZE}`);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readReviews(state.data) : null;
  const last = useRef<HubPage<Review> | null>(null);
  if (page) last.current = page;
  const reload = () => {
    setGeneration((n) => n + 1);
    retry();
  };
  return (
    <>
      {failure ? <ReadFailure failure={failure} label="Retry reviews" retry={retry} /> : page === null ? <p role="status">Reading reviews…</p> : null}
      {page ? (
        <>
          {page.items.length === 0 ? <p className="muted">No reviews on this page.</p> : null}
          {page.items.map((review) => (
            <article key={review.id} className="hub-review">
              <h3>{`${review.author} · ${review.overall}/5`}</h3>
              <p className="muted">{`Accuracy ${review.accuracy}/5 · Playability ${review.playability}/5`}</p>
              <HubDate iso={review.createdAt} />
              <p className="hub-body-text">{review.body}</p>
              <ReportControl shell={shell} targetType="review" targetId={review.id} />
            </article>
          ))}
          <nav className="hub-pagination" aria-label="Review pages">
            {offset > 0 ? (
              <button type="button" onClick={() => setOffset(Math.max(0, offset - HUB_PAGE_SIZE))}>
                Previous reviews
              </button>
            ) : null}
            <span>{counted(page.total, 'review')}</span>
            {page.nextOffset !== null ? (
              <button type="button" onClick={() => setOffset(page.nextOffset as number)}>
                Next reviews
              </button>
            ) : null}
          </nav>
        </>
      ) : null}
      <AccessGate shell={shell} capability="reviews">
        {(account) => {
          const own = ownReview(last.current, account);
          return <ReviewForm key={`${songId}:${own?.id ?? ''}:${own?.revision ?? ''}:${generation}`} shell={shell} songId={songId} own={own} onDone={reload} />;
        }}
      </AccessGate>
    </>
  );
}

/** The signed-in player's review when it is on the page shown. */
export function ownReview(page: HubPage<Review> | null, account: HubAccount | null): Review | null {
  if (page === null || account === null || account.id === undefined || account.id === null) return null;
  return page.items.find((r) => r.authorId !== null && r.authorId === String(account.id)) ?? null;
}

/** A failed read: its message and, when it may be tried again, the retry (held back during a rate limit's wait). */
function ReadFailure(props: { failure: ClassifiedFailure; label: string; retry: () => void }) {
  const { failure } = props;
  const until = failure.retryAt ?? 0;
  const now = useNow(until > Date.now());
  return (
    <div role="alert" className="hub-empty">
      <p>{failure.message}</p>
      {failure.retryable ? (
        <button type="button" disabled={secondsLeft(until, now) > 0} onClick={props.retry}>
          {props.label}
        </button>
      ) : null}
    </div>
  );
}

const SCORES = [
  ['accuracy', 'Accuracy'],
  ['playability', 'Playability'],
  ['overall', 'Overall'],
] as const;

function ReviewForm(props: { shell: Shell; songId: string; own: Review | null; onDone: () => void }) {
  const { shell, songId, own } = props;
  const runner = useActionRunner();
  const [body, setBody] = useState(own?.body ?? '');
  const [scores, setScores] = useState({ accuracy: own?.accuracy ?? 3, playability: own?.playability ?? 3, overall: own?.overall ?? 3 });
  const ok = within(body, REVIEW_LIMIT);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ok) return;
    const done = await runner.run(() =>
      shell.command('hub_call', { op: { op: 'saveReview', songId, ...scores, body: body.trim(), revision: own?.revision ?? null } }),
    );
    if (done) props.onDone();
  };
  return (
    <form className="hub-write-form" onSubmit={submit}>
      <h3>{own ? 'Edit your review' : 'Write your review'}</h3>
      <p className="muted">One review per song. You cannot review your own song. To edit an existing review, find it in the pages above.</p>
      <div className="hub-scores">
        {SCORES.map(([key, label]) => (
          <label key={key}>
            {label}
            <select value={scores[key]} disabled={runner.disabled} onChange={(e) => setScores((s) => ({ ...s, [key]: Number(e.target.value) }))}>
              {[1, 2, 3, 4, 5].map((n) => (
                <option key={n} value={n}>{`${n} / 5`}</option>
              ))}
            </select>
          </label>
        ))}
      </div>
      <label>
        Review
        <textarea rows={5} required value={body} disabled={runner.disabled} onChange={(e) => setBody(e.target.value)} />
      </label>
      <p className="muted">{`${hubTextLength(body)}/${REVIEW_LIMIT} characters`}</p>
      <ActionStatus runner={runner} />
      <div className="hub-form-actions">
        <button type="submit" className="hub-primary" disabled={runner.disabled || !ok}>
          {own ? 'Save review' : 'Publish review'}
        </button>
        <button type="button" disabled={runner.disabled} onClick={props.onDone}>
          Discard draft and reload reviews
        </button>
      </div>
    </form>
  );
}

// ---- reports

export function ReportControl(props: { shell: Shell; targetType: ReportTarget; targetId: string; words?: string }) {
  const words = props.words ?? TARGET_WORDS[props.targetType];
  const [open, setOpen] = useState(false);
  const [sent, setSent] = useState(false);
  if (sent) return <p className="muted">{`Reported. A moderator will look at ${words}.`}</p>;
  return (
    <div className="hub-report">
      <button type="button" className="hub-report-toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? 'Cancel report' : `Report ${words}…`}
      </button>
      {open ? (
        <AccessGate shell={props.shell} capability="moderation">
          {(account) =>
            account !== null ? (
              <ReportForm
                shell={props.shell}
                targetType={props.targetType}
                targetId={props.targetId}
                words={words}
                onSent={() => {
                  setOpen(false);
                  setSent(true);
                }}
              />
            ) : null
          }
        </AccessGate>
      ) : null}
    </div>
  );
}

function ReportForm(props: { shell: Shell; targetType: ReportTarget; targetId: string; words: string; onSent: () => void }) {
  const runner = useActionRunner();
  const key = useRef(newIdempotencyKey());
  const [reason, setReason] = useState('spam');
  const [details, setDetails] = useState('');
  const ok = within(details, REPORT_LIMIT);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ok) return;
    const idempotencyKey = key.current;
    const done = await runner.run(() =>
      props.shell.command('hub_call', {
        op: { op: 'report', targetType: props.targetType, targetId: props.targetId, reason, details: details.trim(), idempotencyKey },
      }),
    );
    if (!done) return;
    key.current = newIdempotencyKey();
    props.onSent();
  };
  return (
    <form className="hub-write-form hub-report-form" onSubmit={submit}>
      <h3>{`Report ${props.words}`}</h3>
      <label>
        Reason
        <select value={reason} disabled={runner.disabled} onChange={(e) => setReason(e.target.value)}>
          {REPORT_REASONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label>
        What is wrong
        <textarea rows={4} required value={details} disabled={runner.disabled} onChange={(e) => setDetails(e.target.value)} />
      </label>
      <p className="muted">
        {`${hubTextLength(details)}/${REPORT_LIMIT} characters. Copyright claims by the rights holder can also go through the takedown form on ${PROGRAM_SITE_NAME}.`}
      </p>
      <ActionStatus runner={runner} />
      <button type="submit" className="hub-primary" disabled={runner.disabled || !ok}>
        Send report
      </button>
    </form>
  );
}

// ---- moderators

/** Whether an account is a moderator: its roles hold "moderator" or "admin". */
export function isModeratorAccount(account: HubAccount | null): boolean {
  const roles = account?.roles;
  return Array.isArray(roles) && (roles.includes('moderator') || roles.includes('admin'));
}

/** Checks on mount and on each account change whether a moderator is signed in; any failure counts as no. */
export function useModerator(shell: Shell): boolean | null {
  const [moderator, setModerator] = useState<boolean | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    const again = () => setRound((n) => n + 1);
    window.addEventListener(HUB_ACCOUNT_CHANGED, again);
    return () => window.removeEventListener(HUB_ACCOUNT_CHANGED, again);
  }, []);
  useEffect(() => {
    let live = true;
    const check = async () => {
      const status = await shell.command('hub_status');
      const { capabilities } = status;
      if (!status.reachable || status.mode === 'local-demo' || !capabilities.includes('moderation') || !capabilities.includes('accounts')) return false;
      return isModeratorAccount(sessionAccount(await shell.command('hub_session')));
    };
    const { result, cancel } = withTimeLimit(check());
    result.then(
      (yes) => live && setModerator(yes),
      () => live && setModerator(false),
    );
    return () => {
      live = false;
      cancel();
    };
  }, [shell, round]);
  return moderator;
}

/** Its content for moderators only. */
export function ModeratorOnly(props: { shell: Shell; children: ReactNode }) {
  return useModerator(props.shell) ? <>{props.children}</> : null;
}

export function ModerationPage(props: { shell: Shell }) {
  return (
    <section className="hub-page" aria-label="Moderation">
      <p className="eyebrow">COMMUNITY / MODERATION</p>
      <h1>Reports</h1>
      <AccessGate shell={props.shell} capability="moderation">
        {() => <ModeratorsQueue shell={props.shell} />}
      </AccessGate>
    </section>
  );
}

function ModeratorsQueue(props: { shell: Shell }) {
  const moderator = useModerator(props.shell);
  if (moderator === null) return <p role="status">Checking Hub access…</p>;
  return moderator ? <ModerationQueue shell={props.shell} /> : <p className="muted">Moderators only.</p>;
}

type QueueState = { data: HubPage<Report> } | { error: string } | null;

export function ModerationQueue(props: { shell: Shell }) {
  const { shell } = props;
  const [filter, setFilter] = useState('open');
  const [offset, setOffset] = useState(0);
  const [round, setRound] = useState(0);
  const [state, setState] = useState<QueueState>(null);
  useEffect(() => {
    let live = true;
    setState(null);
    const { result, cancel } = withTimeLimit(
      shell.command('hub_call', { op: { op: 'moderationReports', state: filter, offset, limit: REPORT_PAGE_SIZE } }),
    );
    result.then(
      (value) => live && setState({ data: readReports(value) }),
      (failure: unknown) => live && setState({ error: failure === TIMED_OUT ? classify(failure, true).message : hubErrorText(failure) }),
    );
    return () => {
      live = false;
      cancel();
    };
  }, [shell, filter, offset, round]);
  const reload = () => setRound((n) => n + 1);
  const page = state && 'data' in state ? state.data : null;
  return (
    <div className="hub-moderation">
      <div className="hub-toolbar">
        <label>
          Show
          <select
            aria-label="Report state"
            value={filter}
            onChange={(e) => {
              setFilter(e.target.value);
              setOffset(0);
            }}
          >
            <option value="open">Open</option>
            <option value="resolved">Resolved (hidden)</option>
            <option value="dismissed">Dismissed</option>
            <option value="all">All</option>
          </select>
        </label>
        <button type="button" disabled={page === null} onClick={reload}>
          Refresh reports
        </button>
      </div>
      {state === null ? <p role="status">Reading reports…</p> : null}
      {state && 'error' in state ? (
        <div role="alert" className="hub-empty">
          <p>{state.error}</p>
          <button type="button" onClick={reload}>
            Retry reports
          </button>
        </div>
      ) : null}
      {page ? (
        <>
          {page.items.length === 0 ? <p className="muted">{filter === 'all' ? 'No reports.' : `No ${filter} reports.`}</p> : null}
          {page.items.map((report) => (
            <ReportRow key={`${report.id}:${report.revision}`} shell={shell} report={report} onDone={reload} />
          ))}
          <nav className="hub-pagination" aria-label="Report pages">
            {offset > 0 ? (
              <button type="button" onClick={() => setOffset(Math.max(0, offset - REPORT_PAGE_SIZE))}>
                Previous reports
              </button>
            ) : null}
            <span>{counted(page.total, 'report')}</span>
            {page.nextOffset !== null ? (
              <button type="button" onClick={() => setOffset(page.nextOffset as number)}>
                Next reports
              </button>
            ) : null}
          </nav>
        </>
      ) : null}
    </div>
  );
}

function ReportRow(props: { shell: Shell; report: Report; onDone: () => void }) {
  const { report } = props;
  const runner = useActionRunner();
  const [note, setNote] = useState('');
  const ok = within(note, NOTE_LIMIT);
  const act = async (action: 'hide' | 'restore' | 'dismiss') => {
    if (!ok) return;
    const done = await runner.run(() =>
      props.shell.command('hub_call', {
        op: { op: 'moderationAction', reportId: report.id, action, note: note.trim(), revision: writeRevision(report.revision), idempotencyKey: newIdempotencyKey() },
      }),
    );
    if (done) {
      setNote('');
      props.onDone();
    }
  };
  const off = runner.disabled || !ok;
  return (
    <article className="hub-report-row" aria-label={`Report ${report.id}`}>
      <header>
        <strong>{`${report.targetType} · ${report.reason}`}</strong>
        <span className="muted">{`${report.state} · revision ${report.revision ?? ''}`}</span>
        <HubDate iso={report.createdAt} />
      </header>
      <p>{`Target: ${report.targetType} ${report.targetId} · reported by ${report.reporterId}`}</p>
      <p className="hub-body-text">{report.details}</p>
      {report.actions.length > 0 ? (
        <ul className="hub-report-actions">
          {report.actions.map((a, i) => (
            <li key={i}>{`${a.action} by ${a.actorId}: ${a.note}`}</li>
          ))}
        </ul>
      ) : null}
      <label>
        Note for the audit
        <input aria-label={`Note for report ${report.id}`} placeholder="Why, in a line" value={note} onChange={(e) => setNote(e.target.value)} />
      </label>
      <ActionStatus runner={runner} />
      <div className="hub-form-actions">
        <button type="button" disabled={off || report.state === 'resolved'} onClick={() => act('hide')}>
          Hide
        </button>
        <button type="button" disabled={off || report.state !== 'resolved'} onClick={() => act('restore')}>
          Restore
        </button>
        <button type="button" disabled={off || report.state === 'dismissed'} onClick={() => act('dismiss')}>
          Dismiss
        </button>
      </div>
    </article>
  );
}
