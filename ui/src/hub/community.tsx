// The Community destination: the forums grouped by category, a forum's discussions, one
// discussion's posts, and the form that starts a discussion or posts a reply.

import { useRef, useState, type FormEvent } from 'react';
import type { HubOp } from '../generated/commands';
import type { Shell } from '../shell/client';
import { PagedSearchForm, SectionTitle } from './catalog';
import { counted } from './cover';
import { AccessGate, ActionStatus, HubDate, PageFrame, Pager, useActionRunner, useHubPage } from './frame';
import { useHubNavigation } from './HubSection';
import { readCreatedId, readForums, readThread, readThreads, type Forum } from './readers';
import { HUB_PAGE_SIZE, hubTextLength, newIdempotencyKey } from './request';
import { ModeratorOnly, ReportControl } from './reviews';

export const TITLE_LIMIT = 200;
export const POST_LIMIT = 20000;

/** The forums grouped by category, categories in the order they first occur. */
export function groupForums(forums: Forum[]): Array<{ category: string; forums: Forum[] }> {
  const groups = new Map<string, Forum[]>();
  for (const forum of forums) {
    const group = groups.get(forum.category);
    if (group) group.push(forum);
    else groups.set(forum.category, [forum]);
  }
  return [...groups].map(([category, list]) => ({ category, forums: list }));
}

export function ForumsView(props: { shell: Shell }) {
  const { shell } = props;
  const navigation = useHubNavigation();
  const [offset, setOffset] = useState(0);
  const { state, retry } = useHubPage(shell, `/forums?offset=${offset}&limit=${HUB_PAGE_SIZE}`);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readForums(state.data) : null;
  const arrived = useRef(false);
  if (page) arrived.current = true;
  return (
    <section className="hub-page" aria-label="Community">
      <p className="eyebrow">THE COMMONS</p>
      <h1>Music is better together.</h1>
      <p className="hub-intro">Talk shop, trade ideas, and help each other get better.</p>
      <div className="hub-toolbar">
        <button type="button" disabled={!arrived.current} onClick={retry}>
          Refresh forums
        </button>
        <ModeratorOnly shell={shell}>
          <button type="button" onClick={() => navigation?.openPage({ kind: 'moderation' })}>
            Moderation queue
          </button>
        </ModeratorOnly>
      </div>
      <PageFrame loading={page === null} failure={failure} retry={retry}>
        {page && page.items.length === 0 ? <p className="hub-empty">No forums on this page.</p> : null}
        {groupForums(page?.items ?? []).map((group) => (
          <section key={group.category} className="hub-forum-group" aria-label={group.category}>
            <header>
              <h2>{group.category}</h2>
            </header>
            {group.forums.map((forum) => (
              <button
                key={forum.id}
                type="button"
                className="hub-forum-row"
                onClick={() => navigation?.openPage({ kind: 'forum', id: forum.id, title: forum.title })}
              >
                <span className="hub-forum-icon" aria-hidden="true">
                  ☷
                </span>
                <span className="hub-forum-text">
                  <strong>{forum.title}</strong>
                  <small>{forum.description}</small>
                </span>
                <span className="hub-forum-count">{counted(forum.threadCount, 'thread')}</span>
                <span aria-hidden="true">→</span>
              </button>
            ))}
          </section>
        ))}
        <Pager label="Forum pages" offset={offset} page={page} onOffset={setOffset} />
        {page ? (
          <p className="hub-notice">
            {page.demo ? 'Local community preview. No real member activity is shown. ' : ''}
            Open a forum to start a discussion. Messages and moderation controls are not available in this view yet.
          </p>
        ) : null}
      </PageFrame>
    </section>
  );
}

export function ForumPage(props: { shell: Shell; id: string; title: string }) {
  const { shell, id } = props;
  const navigation = useHubNavigation();
  const [box, setBox] = useState('');
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const params = new URLSearchParams({ forumId: id, q: query, offset: String(offset), limit: String(HUB_PAGE_SIZE) });
  const { state, retry } = useHubPage(shell, `/threads?${params.toString()}`);
  const failure = state && 'error' in state ? state.error : null;
  const page = state && 'data' in state ? readThreads(state.data) : null;
  const arrived = useRef(false);
  if (page) arrived.current = true;
  return (
    <section className="hub-detail hub-forum-page" aria-label={props.title}>
      <p className="eyebrow">COMMUNITY / FORUM</p>
      <h1>{props.title}</h1>
      <div className="hub-toolbar">
        <PagedSearchForm
          label="Search discussions"
          placeholder="Search discussion titles in this forum"
          box={box}
          query={query}
          onBox={setBox}
          onQuery={setQuery}
          onOffset={setOffset}
        />
      </div>
      <div className="hub-toolbar">
        <button type="button" disabled={!arrived.current} onClick={retry}>
          Refresh discussions
        </button>
      </div>
      <PageFrame loading={page === null} failure={failure} retry={retry}>
        {page && query !== '' ? <SectionTitle heading={`Results for “${query}”`} count={counted(page.total, 'discussion')} /> : null}
        {page && page.items.length === 0 ? (
          <p className="hub-empty">
            {query !== '' && offset === 0 ? 'No matching discussions. Try another title or clear the search.' : 'No discussions on this page.'}
          </p>
        ) : null}
        {page && page.items.length > 0 ? (
          <div className="hub-forum-group">
            {page.items.map((thread) => (
              <button key={thread.id} type="button" className="hub-forum-row" onClick={() => navigation?.openPage({ kind: 'thread', id: thread.id })}>
                <span className="hub-forum-text">
                  <strong>{`${thread.pinned ? 'Pinned · ' : ''}${thread.title}`}</strong>
                  <small>{`Started by ${thread.author}${thread.locked ? ' · Locked' : ''}`}</small>
                </span>
                <span className="hub-forum-count">{counted(thread.replyCount, 'reply', 'replies')}</span>
                <span aria-hidden="true">→</span>
              </button>
            ))}
          </div>
        ) : null}
        <Pager label="Discussion pages" offset={offset} page={page} onOffset={setOffset} />
      </PageFrame>
      <PostForm
        shell={shell}
        target={{ forumId: id }}
        onPosted={(createdId) => {
          retry();
          if (createdId !== null) navigation?.openPage({ kind: 'thread', id: createdId });
        }}
      />
    </section>
  );
}

export function ThreadPage(props: { shell: Shell; id: string }) {
  const { shell, id } = props;
  const { state, retry } = useHubPage(shell, `/threads/${encodeURIComponent(id)}`);
  const failure = state && 'error' in state ? state.error : null;
  const read = state && 'data' in state ? readThread(state.data) : null;
  const thread = read?.item ?? null;
  const unreadable = read !== null && thread === null;
  return (
    <section className="hub-detail hub-thread-page" aria-label="Discussion">
      <div className="hub-toolbar">
        <button type="button" disabled={read === null} onClick={retry}>
          Refresh discussion
        </button>
      </div>
      <PageFrame
        loading={read === null}
        failure={failure ?? (unreadable ? { title: 'Could not read the Hub response', message: 'The Hub returned an unexpected response. Try again in a moment.', retryable: true } : null)}
        retry={retry}
      >
        {thread ? (
          <>
            <p className="eyebrow">COMMUNITY / DISCUSSION</p>
            <h1>{thread.title}</h1>
            {thread.locked ? <p className="muted">This discussion is locked.</p> : null}
            <ReportControl shell={shell} targetType="thread" targetId={thread.id} />
            <div className="hub-posts">
              {thread.posts.map((post) => (
                <article key={post.id} className="hub-post">
                  <div className="hub-post-side">
                    <strong>{post.author}</strong>
                    <span>{post.role}</span>
                  </div>
                  <div className="hub-post-main">
                    <span className="hub-post-time">
                      <HubDate iso={post.createdAt} />
                    </span>
                    <p className="hub-body-text">{post.body}</p>
                    <ReportControl shell={shell} targetType="post" targetId={post.id} />
                  </div>
                </article>
              ))}
            </div>
            <PostForm shell={shell} target={{ threadId: thread.id }} locked={thread.locked} onPosted={() => retry()} />
            <p className="muted">{`${read?.demo ? 'Reading a local demo discussion. ' : ''}Replies are posted from your verified Hub account.`}</p>
          </>
        ) : null}
      </PageFrame>
    </section>
  );
}

type PostTarget = { forumId: string } | { threadId: string };

/** The form that starts a discussion in a forum or replies in one. */
export function PostForm(props: { shell: Shell; target: PostTarget; locked?: boolean; onPosted: (createdId: string | null) => void }) {
  if (props.locked) return <p className="muted">Replies are closed for this discussion.</p>;
  const targetKey = 'forumId' in props.target ? `forum:${props.target.forumId}` : `thread:${props.target.threadId}`;
  return (
    <AccessGate shell={props.shell} capability="forum_writes">
      {() => <PostFormBody key={targetKey} shell={props.shell} target={props.target} onPosted={props.onPosted} />}
    </AccessGate>
  );
}

function PostFormBody(props: { shell: Shell; target: PostTarget; onPosted: (createdId: string | null) => void }) {
  const { shell, target } = props;
  const discussion = 'forumId' in target;
  const runner = useActionRunner();
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const postKey = useRef<{ payload: string; key: string } | null>(null);
  const titleOk = !discussion || (hubTextLength(title) >= 1 && hubTextLength(title) <= TITLE_LIMIT);
  const bodyOk = hubTextLength(body) >= 1 && hubTextLength(body) <= POST_LIMIT;
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!titleOk || !bodyOk) return;
    const payload = JSON.stringify([discussion ? title.trim() : '', body.trim()]);
    // The same text resent keeps its key, so the Hub sees a retry; a changed text is a new post.
    if (postKey.current === null || postKey.current.payload !== payload) postKey.current = { payload, key: newIdempotencyKey() };
    const idempotencyKey = postKey.current.key;
    const op: HubOp =
      'forumId' in target
        ? { op: 'newThread', forumId: target.forumId, title: title.trim(), body: body.trim(), idempotencyKey }
        : { op: 'newPost', threadId: target.threadId, body: body.trim(), idempotencyKey };
    const done = await runner.run(() => shell.command('hub_call', { op }));
    if (!done) return;
    setTitle('');
    setBody('');
    postKey.current = null;
    props.onPosted(discussion ? readCreatedId(done.value) : null);
  };
  return (
    <form className="hub-write-form" onSubmit={submit}>
      <h3>{discussion ? 'Start a discussion' : 'Write a reply'}</h3>
      {discussion ? (
        <label>
          Discussion title
          <input required value={title} disabled={runner.disabled} onChange={(e) => setTitle(e.target.value)} />
        </label>
      ) : null}
      <label>
        {discussion ? 'First post' : 'Reply'}
        <textarea rows={5} required value={body} disabled={runner.disabled} onChange={(e) => setBody(e.target.value)} />
      </label>
      <p className="muted">{`${hubTextLength(body)}/${POST_LIMIT} characters · Plain text`}</p>
      <ActionStatus runner={runner} />
      <button type="submit" className="hub-primary" disabled={runner.disabled || !titleOk || !bodyOk}>
        {discussion ? 'Create discussion' : 'Post reply'}
      </button>
    </form>
  );
}
