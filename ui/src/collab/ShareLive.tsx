// The views of live sharing: the Share live dialog (share the open song, invite, join with a
// code, the user's shared songs, who is here, the edits that did not survive, the history) and
// the window header's live indicator. Every text from the Hub or a peer is shown as text only.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { HubOp, JsonValue } from '../generated/commands';
import type { Command } from '../shell/commands';
import { errorText } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import type { LiveStore, LiveView, SharedProject } from './store';
import { jsonValue } from '../shell/jsonValue';

export const HISTORY_PAGE = 50;
export const INVITE_DAYS = 7;

export const SHARE_TEXTS = {
  checking: 'Checking your Hub account…',
  signedOut: 'Sign in to your Tunvale account (Library, top right) to share songs and edit them together live.',
  notShared: 'Share the open song: everyone you invite edits it with you live, and sees your changes as you make them.',
  nobody: 'Nobody else is here right now.',
  missed: "These edits of yours didn't fit after someone else's changes (they changed the same place first). Redo them if you still want them:",
  replace: 'Opening a shared song replaces the song open now, and its unsaved changes are lost. Open it?',
  inviteNote: 'Send it to them; they paste it here under "Join". It works for 7 days.',
  readingHistory: 'Reading the history…',
  noHistory: 'No changes yet.',
} as const;

const ROLE_WORDS: Record<string, string> = { owner: 'yours', editor: 'you edit', viewer: 'you follow' };

/** The typed command client the dialog runs its commands through. */
export type Invoke = Command;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A Hub project {id, name, role}; null when the answer is not one. */
export function readProject(value: unknown): SharedProject | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return { id: value.id, name: typeof value.name === 'string' ? value.name : '', role: typeof value.role === 'string' ? value.role : 'owner' };
}

function hubCall(command: Command, op: HubOp['op'], fields: Record<string, unknown> = {}): Promise<unknown> {
  // Each call site gives its operation's own fields; the Hub's operations are checked by the back end.
  return command('hub_call', { op: { op, ...fields } as HubOp });
}

export function useLive(store: LiveStore): LiveView {
  return useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.state,
  );
}

/** The header indicator's button text and accessible label. */
export function indicatorTexts(view: Pick<LiveView, 'people' | 'missed'>): { text: string; label: string } {
  const others = view.people.size;
  const missed = view.missed.length;
  const text = `● Live${others > 0 ? ` · ${others + 1}` : ''}${missed > 0 ? ' !' : ''}`;
  const label = `Shared live${others > 0 ? ` with ${others} ${others === 1 ? 'person' : 'people'}` : ''}${missed > 0 ? `, ${missed} edits didn't make it` : ''}`;
  return { text, label };
}

/** The window header's live indicator while a project is shared; it opens the dialog. */
export function LiveIndicator(props: { store: LiveStore; onOpen(): void }) {
  const view = useLive(props.store);
  if (view.project === null) return null;
  const { text, label } = indicatorTexts(view);
  return (
    <button type="button" className="live-indicator" title={view.state} aria-label={label} onClick={props.onOpen}>
      {text}
    </button>
  );
}

/** A history item's time in the user's locale: short month, day, hour and two-digit minute. */
export function historyTime(at: unknown): string {
  if (typeof at !== 'number' && typeof at !== 'string') return '';
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

interface HistoryRow {
  seq: number;
  who: string;
  when: string;
  what: string;
}

/** The shared song's history, 50 changes a page, newest first as the Hub gives them. */
export function HistoryList(props: { command: Command; projectId: string; me: string }) {
  const { command, projectId, me } = props;
  const [rows, setRows] = useState<HistoryRow[] | null>(null);
  const [more, setMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const asked = useRef(0);

  const load = async (before: number | null, ask: number) => {
    setLoading(true);
    try {
      const reply = await hubCall(command, 'projectHistory', before === null ? { projectId } : { projectId, before });
      const items = (isRecord(reply) && Array.isArray(reply.items) ? reply.items : []).filter(isRecord);
      let texts: string[] = [];
      try {
        texts = await command('collab_describe', { changes: items.map((i, n) => jsonValue(i.change ?? null, `items[${n}].change`)) });
      } catch {
        texts = [];
      }
      if (ask !== asked.current) return;
      const page = items.map((item, i): HistoryRow => {
        const what = texts[i];
        return {
          seq: typeof item.seq === 'number' ? item.seq : 0,
          who: item.author === me ? 'You' : typeof item.authorName === 'string' && item.authorName !== '' ? item.authorName : 'Someone',
          when: historyTime(item.at),
          what: what !== undefined && what !== '' ? what : 'A change',
        };
      });
      setRows((old) => (before === null ? page : [...(old ?? []), ...page]));
      setMore(items.length >= HISTORY_PAGE);
    } catch {
      if (ask !== asked.current) return;
      if (before === null) setRows([]);
      setMore(false);
    } finally {
      if (ask === asked.current) setLoading(false);
    }
  };

  useEffect(() => {
    const ask = ++asked.current;
    setRows(null);
    setMore(false);
    void load(null, ask);
    return () => {
      asked.current++;
    };
    // Reloads from the start for another shared project.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectId, me]);

  return (
    <section className="share-history" role="group" aria-label="History">
      <h3>History</h3>
      {rows === null ? (
        <p className="muted">{SHARE_TEXTS.readingHistory}</p>
      ) : rows.length === 0 ? (
        <p className="muted">{SHARE_TEXTS.noHistory}</p>
      ) : (
        <ol className="share-history-rows">
          {rows.map((r, i) => (
            <li key={`${r.seq}-${i}`}>
              <strong>{r.who}</strong> <small>{r.when}</small> {r.what}
            </li>
          ))}
        </ol>
      )}
      {more && rows !== null && rows.length > 0 ? (
        <button type="button" disabled={loading} onClick={() => void load(rows[rows.length - 1]!.seq, asked.current)}>
          Older changes
        </button>
      ) : null}
    </section>
  );
}

export interface ShareLiveProps {
  invoke: Invoke;
  store: LiveStore;
  /** The open song's title (may be empty). */
  title: string;
  /** Whether the open document has unsaved changes. */
  dirty: boolean;
  /** The native Yes/No warning question. */
  ask(message: string, options: { title: string }): Promise<boolean>;
  copy(text: string): Promise<void>;
  onError(text: string): void;
  onClose(): void;
}

export function ShareLiveDialog(props: ShareLiveProps) {
  // `invoke` is the command client the studio hands in.
  const { invoke: command, store } = props;
  const view = useLive(store);
  const [signedIn, setSignedIn] = useState<boolean | null>(null);
  const [projects, setProjects] = useState<SharedProject[] | null>(null);
  const [inviteRole, setInviteRole] = useState<'editor' | 'viewer'>('editor');
  const [invite, setInvite] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const gone = useRef(false);
  useFocusTrap(true);

  // Asked once when the dialog opens, whatever the opener hands in on later renders.
  useEffect(() => {
    gone.current = false;
    void (async () => {
      let account: JsonValue = null;
      try {
        account = (await command('hub_session', {}))?.account ?? null;
      } catch {
        account = null;
      }
      if (gone.current) return;
      const yes = account !== null;
      setSignedIn(yes);
      if (!yes) return;
      let list: SharedProject[] = [];
      try {
        const reply = await hubCall(command, 'sharedProjects');
        list = (isRecord(reply) && Array.isArray(reply.items) ? reply.items : []).flatMap((p) => readProject(p) ?? []);
      } catch {
        list = [];
      }
      if (!gone.current) setProjects((old) => old ?? list);
    })();
    return () => {
      gone.current = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const act = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      props.onError(errorText(failure));
    } finally {
      running.current = false;
      if (!gone.current) setBusy(false);
    }
  };

  const mayReplace = async () => !props.dirty || (await props.ask(SHARE_TEXTS.replace, { title: 'Open shared song' }));

  const remember = (project: SharedProject) => setProjects((old) => [project, ...(old ?? []).filter((p) => p.id !== project.id)]);

  const readAnswer = (reply: unknown): SharedProject => {
    const project = readProject(reply);
    if (project === null) throw "The Hub's answer couldn't be read.";
    return project;
  };

  const share = () =>
    act(async () => {
      const project = readAnswer(await hubCall(command, 'newSharedProject', { name: props.title.trim() || 'Untitled song' }));
      await store.startSharing(project);
      if (!gone.current) remember(project);
    });

  const makeInvite = (projectId: string) =>
    act(async () => {
      const reply = await hubCall(command, 'inviteToProject', { projectId, role: inviteRole, days: INVITE_DAYS });
      if (!isRecord(reply) || typeof reply.token !== 'string') throw "The Hub's answer couldn't be read.";
      if (!gone.current) setInvite(reply.token);
    });

  const join = () =>
    act(async () => {
      const token = code.trim();
      if (token === '' || !(await mayReplace())) return;
      const project = readAnswer(await hubCall(command, 'acceptInvite', { token }));
      await store.startSharing(project);
      if (!gone.current) {
        setCode('');
        remember(project);
      }
    });

  const openListed = (project: SharedProject) =>
    act(async () => {
      if (!(await mayReplace())) return;
      await store.startSharing(project);
    });

  const current = view.project;
  const people = [...view.people.values()].map((p) => p.name);
  const title = props.title.trim();

  return (
    <div className="scrim">
      <section
        className="dialog song-dialog wide share-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Share live"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          props.onClose();
        }}
      >
        <div className="eyebrow">FILE</div>
        <h2>Share live</h2>
        {signedIn === null ? (
          <p className="muted">{SHARE_TEXTS.checking}</p>
        ) : !signedIn ? (
          <p>{SHARE_TEXTS.signedOut}</p>
        ) : (
          <>
            {current ? (
              <section className="share-current" role="group" aria-label="Shared now">
                <p>
                  <strong>{current.name}</strong>
                  {' is shared. '}
                  <span className="share-state" role="status">
                    {view.state}
                  </span>
                </p>
                <p className="share-people" aria-label="Here now">
                  {people.length === 0 ? SHARE_TEXTS.nobody : `Here with you: ${people.join(', ')}`}
                </p>
                {view.missed.length > 0 ? (
                  <section className="share-missed" role="group" aria-label="Didn't make it">
                    <p>{SHARE_TEXTS.missed}</p>
                    <ul>
                      {view.missed.map((m, i) => (
                        <li key={i}>{m}</li>
                      ))}
                    </ul>
                    <button type="button" onClick={() => store.clearMissed()}>
                      Clear the list
                    </button>
                  </section>
                ) : null}
                {current.role === 'owner' ? (
                  <section className="share-invite">
                    <label>
                      Invite someone to{' '}
                      <select value={inviteRole} onChange={(e) => setInviteRole(e.currentTarget.value === 'viewer' ? 'viewer' : 'editor')}>
                        <option value="editor">edit with you</option>
                        <option value="viewer">follow along (read only)</option>
                      </select>
                    </label>{' '}
                    <button type="button" disabled={busy} onClick={() => void makeInvite(current.id)}>
                      Make an invite code
                    </button>
                    {invite !== null ? (
                      <div className="share-code">
                        <span aria-label="Invite code">Code: {invite}</span>{' '}
                        <button type="button" onClick={() => void props.copy(invite).catch((f: unknown) => props.onError(errorText(f)))}>
                          Copy
                        </button>
                        <p className="muted">{SHARE_TEXTS.inviteNote}</p>
                      </div>
                    ) : null}
                  </section>
                ) : null}
                <button type="button" onClick={() => store.stopSharing()}>
                  Stop sharing on this computer
                </button>
                <HistoryList command={command} projectId={current.id} me={view.me} />
              </section>
            ) : (
              <section className="share-start">
                <p>{SHARE_TEXTS.notShared}</p>
                <button type="button" className="primary" disabled={busy || title === ''} onClick={() => void share()}>
                  Share "{title === '' ? 'this song' : title}"
                </button>
              </section>
            )}
            <section className="share-join">
              <label>
                Join with an invite code{' '}
                <input type="text" placeholder="Paste the code" aria-label="Invite code to join" value={code} onChange={(e) => setCode(e.currentTarget.value)} />
              </label>{' '}
              <button type="button" disabled={busy || code.trim() === ''} onClick={() => void join()}>
                Join
              </button>
            </section>
            {projects !== null && projects.length > 0 ? (
              <section className="share-mine">
                <h3>Your shared songs</h3>
                <ul>
                  {projects.map((p) => (
                    <li key={p.id}>
                      <span>{p.name}</span> <span className="muted">{ROLE_WORDS[p.role] ?? ''}</span>{' '}
                      <button type="button" disabled={busy || current?.id === p.id} onClick={() => void openListed(p)}>
                        {current?.id === p.id ? 'Open now' : 'Open'}
                      </button>
                    </li>
                  ))}
                </ul>
              </section>
            ) : null}
          </>
        )}
        <div className="dialog-buttons">
          <button type="button" className="primary" onClick={props.onClose}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
