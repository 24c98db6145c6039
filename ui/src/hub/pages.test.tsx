import { act } from 'react';
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { ArtistPage, ArtistsView, draftWithinLimits, isAllowedLink, parseLinks } from './artists';
import { catalogAddress, CatalogView, SongPage } from './catalog';
import { ForumPage, ForumsView, groupForums, PostForm, ThreadPage } from './community';
import { HUB_ACCOUNT_CHANGED } from './frame';
import { HubSection } from './HubSection';
import * as readers from './readers';
import { NO_REVISION } from './request';
import { ModerationPage, ModerationQueue, ReportControl, ReviewsSection } from './reviews';
import { hubStatus } from './testing/hubStatus';
import { UploadEntry, UploadForm } from './upload';
import { packageMeta } from '../testing/replies';

beforeEach(() => vi.useFakeTimers({ now: 1_000_000, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] }));
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const ACCOUNT = { id: 'acc-1', displayName: 'Ann', emailVerified: true, roles: ['moderator'] };
const STATUS = hubStatus({ mode: 'hosted', capabilities: ['accounts', 'profiles', 'uploads', 'reviews', 'moderation', 'forum_writes'] });

function hub() {
  return new FakeShell().command('hub_status', () => STATUS).command('hub_session', () => ({ account: ACCOUNT, accessExpiresAt: '2027-01-01T00:00:00Z' }));
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const buttons = (root: HTMLElement, label: string) => [...root.querySelectorAll('button')].filter((b) => b.textContent === label) as HTMLButtonElement[];
const button = (root: HTMLElement, label: string) => {
  const found = buttons(root, label)[0];
  if (!found) throw new Error(`no button ${label}`);
  return found;
};
async function press(root: HTMLElement, label: string) {
  await act(async () => button(root, label).click());
  await flush();
}
async function type(field: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string) {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : field instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(field, value);
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
  await flush();
}
const hubCalls = (fake: FakeShell, op: string) =>
  fake.callsOf('hub_call', 'command').map((c) => (c.args as { op: Record<string, unknown> }).op).filter((o) => o.op === op);

const song = (n: number, over: Record<string, unknown> = {}) => ({
  id: `s${n}`, title: `Song ${n}`, artist: 'Mara', tempo: 90, instrument: 'Guitar', tuning: 'E standard', difficulty: 2, original: true, containsAi: false, color: 'amber', ...over,
});

describe('the readers of Hub replies', () => {
  const all = [readers.readSongs, readers.readSong, readers.readArtists, readers.readArtist, readers.readForums, readers.readThreads, readers.readThread,
    readers.readReviews, readers.readReports, readers.readUploadItem, readers.readCreatedId];
  it('never throw on arbitrary JSON, and give pages of whole numbers', () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), fc.record({ items: fc.array(fc.jsonValue()), total: fc.jsonValue(), nextOffset: fc.jsonValue(), item: fc.jsonValue() })), (value) => {
        for (const read of all) read(value);
        const page = readers.readSongs(value);
        expect(Number.isInteger(page.total) && page.total >= 0).toBe(true);
        expect(page.nextOffset === null || Number.isInteger(page.nextOffset)).toBe(true);
      }),
    );
  });

  it('leave out items without an id and keep a difficulty only from 0 to 5', () => {
    const page = readers.readSongs({ items: [song(1, { difficulty: 9 }), { title: 'no id' }, 7, song(2)], total: 'x', nextOffset: -1 });
    expect(page.items.map((s) => [s.id, s.difficulty])).toEqual([['s1', 0], ['s2', 2]]);
    expect([page.total, page.nextOffset]).toEqual([2, null]);
  });
});

describe('the link rule of artist pages', () => {
  it('accepts only absolute https addresses without a user name or password', () => {
    const cases: Array<[string, boolean]> = [
      ['https://example.com/me', true],
      ['http://example.com/me', false],
      ['https://user@example.com', false],
      ['https://:pw@example.com', false],
      ['/relative', false],
      ['javascript:alert(1)', false],
      [`https://example.com/${'a'.repeat(2030)}`, false],
      ['', false],
    ];
    expect(cases.map(([url]) => isAllowedLink(url))).toEqual(cases.map(([, ok]) => ok));
    fc.assert(
      fc.property(fc.string(), (text) => {
        if (isAllowedLink(text)) expect(new URL(text).protocol).toBe('https:');
      }),
    );
  });

  it('checks every field limit of the draft', () => {
    const base = { name: 'Mara', genre: 'Folk', bio: 'Hi', instruments: 'Guitar', links: 'Site | https://example.com' };
    const cases: Array<[Partial<typeof base>, boolean]> = [
      [{}, true],
      [{ links: 'Site | http://example.com' }, false],
      [{ links: Array.from({ length: 6 }, (_, i) => `L${i} | https://example.com/${i}`).join('\n') }, false],
      [{ instruments: Array.from({ length: 9 }, (_, i) => `i${i}`).join(',') }, false],
      [{ instruments: 'x'.repeat(41) }, false],
      [{ name: '    ' }, false],
      [{ name: '🎸'.repeat(80) }, true],
      [{ links: 'no bar here' }, false],
    ];
    expect(cases.map(([over]) => draftWithinLimits({ ...base, ...over }))).toEqual(cases.map(([, ok]) => ok));
    expect(parseLinks(' A | https://a.example \n\n B|https://b.example ')).toEqual([
      { label: 'A', url: 'https://a.example' },
      { label: 'B', url: 'https://b.example' },
    ]);
  });
});

describe('the catalog', () => {
  it('lists q, sort, offset and limit, then only the filters that are set', () => {
    expect(catalogAddress({ query: 'a b', sort: 'title', offset: 24, instrument: '', difficulty: '' })).toBe('/songs?q=a+b&sort=title&offset=24&limit=12');
    expect(catalogAddress({ query: '', sort: 'newest', offset: 0, instrument: 'Bass', difficulty: '3' })).toBe('/songs?q=&sort=newest&offset=0&limit=12&instrument=Bass&difficulty=3');
  });

  it('goes back to page 1 on a filter, applies a search of spaces as empty, and shows "No songs match" without a pager', async () => {
    const fake = hub().command('hub_songs', (args) => {
      const q = args.query as Record<string, unknown>;
      if (q.q === 'none') return { items: [], total: 0, nextOffset: null };
      const offset = Number(q.offset);
      return { items: [song(offset + 1, { difficulty: 0 }), song(offset + 2, { original: false, containsAi: true })], total: 40, nextOffset: offset + 12 < 40 ? offset + 12 : null };
    });
    const view = await render(<CatalogView shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.hub-section-title')?.textContent).toBe('Explore the catalog40 songs');
    expect([...c.querySelectorAll('.hub-song-card')].map((b) => b.getAttribute('aria-label'))).toEqual(['View Song 1', 'View Song 2']);
    expect([...c.querySelectorAll('.hub-card-meta')].map((m) => m.textContent)).toEqual(['UnratedOriginal', 'EasyArrangement · AI-assisted']);
    await press(c, 'Next page');
    await press(c, 'Next page');
    const last = () => fake.callsOf('hub_songs', 'command').at(-1)?.args.query;
    expect(last()).toMatchObject({ offset: 24 });
    await type(c.querySelector('.hub-sidebar select') as HTMLSelectElement, 'Bass');
    expect(last()).toEqual({ q: '', sort: 'newest', offset: 0, limit: 12, instrument: 'Bass' });
    await type(c.querySelector('input[type=search]') as HTMLInputElement, '   ');
    await act(async () => (c.querySelector('form.hub-search') as HTMLFormElement).requestSubmit());
    await flush();
    expect(last()).toMatchObject({ q: '' });
    expect(c.querySelector('.hub-section-title h2')?.textContent).toBe('Explore the catalog');
    await type(c.querySelector('input[type=search]') as HTMLInputElement, 'none');
    await act(async () => (c.querySelector('form.hub-search') as HTMLFormElement).requestSubmit());
    await flush();
    expect(c.querySelector('.hub-empty h2')?.textContent).toBe('No songs match');
    expect(c.querySelector('.hub-pagination')).toBeNull();
    await type(c.querySelectorAll('.hub-toolbar select')[0] as HTMLSelectElement, 'title');
    await press(c, 'Clear search and filters');
    expect(last()).toEqual({ q: '', sort: 'title', offset: 0, limit: 12 });
    await view.unmount();
  });

  it('shows a song page with its facts, "Not reported" AI verification and two-digit track numbers', async () => {
    const item = {
      ...song(1, { difficulty: 0, original: false, containsAi: true, color: '<script>' }),
      artistId: 'a1', version: 3, tags: ['riffs'], description: '<b>not markup</b>', aiVerification: '', packageAvailable: false, previewUrl: '',
      tracks: Array.from({ length: 10 }, (_, i) => `Track ${i + 1}`),
    };
    const fake = hub().command('hub_song', () => ({ item, demo: true })).command('hub_call', () => ({ items: [], total: 0, nextOffset: null }));
    const view = await render(<SongPage shell={fake.openWindow('main')} id="s 1" />);
    await flush();
    const c = view.container;
    expect(fake.callsOf('hub_song', 'command')[0].args).toEqual({ id: 's 1' });
    expect(c.querySelector('.eyebrow')?.textContent).toBe('SONG DETAILS · VERSION 3');
    expect([...c.querySelectorAll('.hub-tags li')].map((t) => t.textContent)).toEqual(['riffs', 'Arrangement · AI-assisted', 'Demo metadata']);
    expect([...c.querySelectorAll('.hub-facts > div')].map((f) => f.textContent)).toContain('AI verificationNot reported');
    expect([...c.querySelectorAll('.hub-facts > div')].map((f) => f.textContent)).toContain('DifficultyUnrated');
    expect(c.querySelector('.hub-notice')?.textContent).toBe(
      'No package or preview attachedNo song package listed. No audio preview listed. Download and preview controls are not available in this view yet.',
    );
    const numbers = [...c.querySelectorAll('.hub-track-list li span')].map((s) => s.textContent);
    expect([numbers[2], numbers[9]]).toEqual(['03', '10']);
    expect(c.querySelector('.hub-cover')?.className).toBe('hub-cover palette-teal large');
    expect(c.querySelector('b')).toBeNull();
    await view.unmount();
  });
});

describe('the upload form', () => {
  const info = packageMeta({ title: 'Demo', artist: 'Ann', description: 'A demo.', tempo: 120, tracks: [{}, {}], original: true, containsAi: false });

  async function mount(handlers: { upload?: () => unknown; status?: () => unknown; meta?: unknown } = {}) {
    const fake = hub()
      .command('package_info', () => handlers.meta ?? info)
      .command('hub_upload', () => (handlers.upload ?? (() => ({ item: { id: 'u1', state: 'validating', bytes: 1234567, issues: [], revision: 1 } })))())
      .command('hub_call', (args) => {
        const op = (args.op as { op: string }).op;
        if (op === 'uploadStatus') return (handlers.status ?? (() => ({ item: { id: 'u1', state: 'validating', bytes: 1234567, issues: [], revision: 1 } })))();
        return { item: {} };
      })
      .answerDialogs('/tmp/Demo.tnvpkg');
    const view = await render(<UploadForm shell={fake.openWindow('main')} />);
    await flush();
    await press(view.container, 'Choose package…');
    return { fake, c: view.container, view };
  }

  it('refuses an arrangement', async () => {
    const { c, fake, view } = await mount({ meta: { ...info, original: false, containsAi: true } });
    expect(fake.callsOf('dialog.open')[0].args).toMatchObject({ title: 'Choose song package', filters: [{ name: 'Tunvale song package', extensions: ['tnvpkg', 'ortlepkg'] }] });
    expect(c.textContent).toContain('Arrangement — this Hub accepts original songs only · AI-assisted');
    expect(button(c, 'Upload package').disabled).toBe(true);
    await view.unmount();
  });

  it('sends one key for every upload attempt of a package', async () => {
    let n = 0;
    const { c, fake, view } = await mount({
      upload: () => {
        n++;
        if (n === 1) throw new Refusal({ kind: 'timeout', status: null, message: 'The Hub took too long.' });
        return { item: { id: 'u1', state: 'awaiting_file', bytes: 10, issues: [], revision: 1 } };
      },
    });
    await press(c, 'Upload package');
    expect(c.textContent).toContain('The Hub took too long.');
    await press(c, 'Upload package');
    const keys = fake.callsOf('hub_upload', 'command').map((call) => call.args.idempotencyKey);
    expect(keys).toHaveLength(2);
    expect(keys[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(keys[1]).toBe(keys[0]);
    await view.unmount();
  });

  it('pauses polling while hidden and resumes within 2 s; a changed revision gets a new publish key', async () => {
    let state = 'validating';
    let revision = 1;
    const { c, fake, view } = await mount({ status: () => ({ item: { id: 'u1', state, bytes: 1234567, issues: [{ message: 'No preview.' }], revision } }) });
    await press(c, 'Upload package');
    expect(c.querySelector('.hub-upload-item p')?.textContent).toBe('Upload: validating · 1,234,567 bytes');
    const polls = () => hubCalls(fake, 'uploadStatus').length;
    await advance(2000);
    expect(polls()).toBe(1);
    c.setAttribute('hidden', '');
    await advance(6000);
    expect(polls()).toBe(1);
    c.removeAttribute('hidden');
    await advance(2000);
    expect(polls()).toBe(2);
    expect(c.textContent).toContain('No preview.');
    state = 'ready';
    await advance(2000);
    expect(polls()).toBe(3);
    await advance(6000);
    expect(polls()).toBe(3);
    revision = 2;
    await press(c, 'Check upload status');
    fake.command('hub_call', (args) => {
      if ((args.op as { op: string }).op === 'publish') throw new Refusal({ kind: 'http', status: 409, message: 'Stale.' });
      return { item: { id: 'u1', state: 'ready', bytes: 1, issues: [], revision: 3 } };
    });
    await press(c, 'Publish song');
    await press(c, 'Publish song');
    await press(c, 'Check upload status');
    await press(c, 'Publish song');
    const publishes = hubCalls(fake, 'publish');
    expect(publishes.map((p) => p.revision)).toEqual([2, 2, 3]);
    expect(publishes[1].idempotencyKey).toBe(publishes[0].idempotencyKey);
    expect(publishes[2].idempotencyKey).not.toBe(publishes[0].idempotencyKey);
    await view.unmount();
  });

  it('publishes nothing for an item the Hub gave without a whole-number revision, and says why', async () => {
    const { c, fake, view } = await mount({ upload: () => ({ item: { id: 'u1', state: 'ready', bytes: 1, issues: [], revision: 1.5 } }) });
    await press(c, 'Upload package');
    await press(c, 'Publish song');
    expect(hubCalls(fake, 'publish')).toHaveLength(0);
    expect(c.querySelector('[role=alert]')?.textContent).toBe(NO_REVISION);
    await view.unmount();
  });
});

describe('reviews, reports and moderation', () => {
  const review = (id: string, authorId: string, revision: number) => ({ id, author: 'X', authorId, overall: 4, accuracy: 5, playability: 3, createdAt: '2026-03-01T10:00:00Z', body: `line 1\nline 2 of ${id}`, revision });

  it('finds the own review on its page only and saves it with its revision', async () => {
    const fake = hub().command('hub_call', (args) => {
      const op = args.op as Record<string, unknown>;
      if (op.op === 'saveReview') return { item: {} };
      return op.offset === 0
        ? { items: [review('r1', 'other', 1)], total: 13, nextOffset: 12 }
        : { items: [review('r2', 'acc-1', 7)], total: 13, nextOffset: null };
    });
    const view = await render(<ReviewsSection shell={fake.openWindow('main')} songId="s1" />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.hub-write-form h3')?.textContent).toBe('Write your review');
    expect(c.querySelector('.hub-pagination span')?.textContent).toBe('13 reviews');
    expect(c.querySelector('.hub-review .hub-body-text')?.textContent).toBe('line 1\nline 2 of r1');
    await press(c, 'Next reviews');
    expect(c.querySelector('.hub-write-form h3')?.textContent).toBe('Edit your review');
    expect(button(c, 'Save review').disabled).toBe(false);
    await press(c, 'Save review');
    expect(hubCalls(fake, 'saveReview')[0]).toEqual({ op: 'saveReview', songId: 's1', accuracy: 5, playability: 3, overall: 4, body: 'line 1\nline 2 of r2', revision: 7 });
    await view.unmount();
  });

  it('keeps the report key for a retry after a failure, and shows the sent line after success', async () => {
    let n = 0;
    const fake = hub().command('hub_call', () => {
      n++;
      if (n === 1) throw new Refusal({ kind: 'offline', status: null, message: 'Offline.' });
      return { item: {} };
    });
    const view = await render(<ReportControl shell={fake.openWindow('main')} targetType="song" targetId="s1" />);
    await flush();
    const c = view.container;
    await press(c, 'Report this song…');
    const details = c.querySelector('textarea') as HTMLTextAreaElement;
    await type(details, '   ');
    expect(button(c, 'Send report').disabled).toBe(true);
    await type(details, 'x'.repeat(10001));
    expect(button(c, 'Send report').disabled).toBe(true);
    await type(details, ' Not theirs. ');
    await press(c, 'Send report');
    expect(c.textContent).toContain('Offline.');
    await press(c, 'Send report');
    const reports = hubCalls(fake, 'report');
    expect(reports.map((r) => [r.details, r.reason])).toEqual([['Not theirs.', 'spam'], ['Not theirs.', 'spam']]);
    expect(reports[1].idempotencyKey).toBe(reports[0].idempotencyKey);
    expect(c.textContent).toBe('Reported. A moderator will look at this song.');
    await view.unmount();
  });

  it('offers only the actions a report state allows, and says "No reports." for an empty All', async () => {
    const report = (id: string, state: string) => ({ id, targetType: 'review', targetId: 'r1', reason: 'spam', state, revision: 2, createdAt: 'bad date', reporterId: 'acc-9', details: 'd', actions: [] });
    const fake = hub().command('hub_call', (args) => {
      const op = args.op as Record<string, unknown>;
      if (op.op === 'moderationAction') return { item: {} };
      if (op.state === 'all') return { items: [], total: 0, nextOffset: null };
      return { items: [report('p1', 'resolved'), report('p2', 'dismissed')], total: 2, nextOffset: null };
    });
    const view = await render(<ModerationQueue shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    const rows = [...c.querySelectorAll('.hub-report-row')] as HTMLElement[];
    for (const row of rows) await type(row.querySelector('input') as HTMLInputElement, 'checked');
    const enabled = rows.map((row) => [...row.querySelectorAll('.hub-form-actions button')].filter((b) => !(b as HTMLButtonElement).disabled).map((b) => b.textContent));
    expect(enabled).toEqual([['Restore', 'Dismiss'], ['Hide']]);
    expect(rows[0].textContent).toContain('Date unavailable');
    await act(async () => (rows[1].querySelector('.hub-form-actions button') as HTMLButtonElement).click());
    await flush();
    const [action] = hubCalls(fake, 'moderationAction');
    expect(action).toMatchObject({ reportId: 'p2', action: 'hide', note: 'checked', revision: 2 });
    await type(c.querySelector('select') as HTMLSelectElement, 'all');
    expect(c.textContent).toContain('No reports.');
    await view.unmount();
  });

  it('sends no action on a report the Hub gave without a revision, and says why', async () => {
    const report = { id: 'p3', targetType: 'review', targetId: 'r1', reason: 'spam', state: 'open', createdAt: '2026-03-01T10:00:00Z', reporterId: 'acc-9', details: 'd', actions: [] };
    const fake = hub().command('hub_call', () => ({ items: [report], total: 1, nextOffset: null }));
    const view = await render(<ModerationQueue shell={fake.openWindow('main')} />);
    await flush();
    const row = view.container.querySelector('.hub-report-row') as HTMLElement;
    await type(row.querySelector('input') as HTMLInputElement, 'checked');
    await press(row, 'Hide');
    expect(hubCalls(fake, 'moderationAction')).toHaveLength(0);
    expect(row.querySelector('[role=alert]')?.textContent).toBe(NO_REVISION);
    await view.unmount();
  });
});

describe('forums and posts', () => {
  it('groups categories in the order they first occur', () => {
    const forum = (id: string, category: string) => ({ id, title: id, description: '', category, threadCount: 1 });
    expect(groupForums([forum('1', 'B'), forum('2', 'A'), forum('3', 'B')]).map((g) => [g.category, g.forums.map((f) => f.id)])).toEqual([
      ['B', ['1', '3']],
      ['A', ['2']],
    ]);
  });

  it('shows the forums with their counts, the demo notice and, for moderators, the queue button', async () => {
    const fake = hub().command('hub_forums', () => ({ items: [{ id: 'f', title: 'Help', description: 'Ask', category: 'Tunvale', threadCount: 1 }], total: 1, nextOffset: null, demo: true }));
    const view = await render(<ForumsView shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.hub-forum-count')?.textContent).toBe('1 thread');
    expect(c.querySelector('.hub-notice')?.textContent).toBe(
      'Local community preview. No real member activity is shown. Open a forum to start a discussion. Messages and moderation controls are not available in this view yet.',
    );
    expect(buttons(c, 'Moderation queue')).toHaveLength(1);
    await view.unmount();
  });

  it('reuses the post key for the same text and makes a new one when the text changes', async () => {
    const fake = hub().command('hub_call', () => {
      throw new Refusal({ kind: 'offline', status: null, message: 'Offline.' });
    });
    const view = await render(<PostForm shell={fake.openWindow('main')} target={{ threadId: 't1' }} onPosted={() => {}} />);
    await flush();
    const c = view.container;
    const body = c.querySelector('textarea') as HTMLTextAreaElement;
    await type(body, 'First try');
    await press(c, 'Post reply');
    await press(c, 'Post reply');
    await type(body, 'First try, edited');
    await press(c, 'Post reply');
    const posts = hubCalls(fake, 'newPost');
    expect(posts.map((p) => p.body)).toEqual(['First try', 'First try', 'First try, edited']);
    expect(posts[1].idempotencyKey).toBe(posts[0].idempotencyKey);
    expect(posts[2].idempotencyKey).not.toBe(posts[0].idempotencyKey);
    expect(body.value).toBe('First try, edited');
    await view.unmount();
  });

  it('closes a locked discussion to replies', async () => {
    const view = await render(<PostForm shell={hub().openWindow('main')} target={{ threadId: 't1' }} locked onPosted={() => {}} />);
    expect(view.container.textContent).toBe('Replies are closed for this discussion.');
    await view.unmount();
  });
});

describe('artists', () => {
  const artist = (revision: unknown, ownerId = 'acc-1') => ({
    item: { id: 'a1', name: 'Mara', genre: 'Folk', bio: 'Bio', color: 'rust', initials: 'MQ', instruments: ['Guitar', 'Voice'], links: [{ label: 'Site', url: 'https://example.com' }], ownerId, revision },
    demo: true,
  });

  it('says which empty page it is by the offset', async () => {
    const fake = hub().command('hub_artists', (args) =>
      args.offset === 0 ? { items: [{ id: 'a1', name: 'Mara', genre: 'Folk', bio: 'b', color: 'x', initials: 'MQ' }], total: 13, nextOffset: 12 } : { items: [], total: 13, nextOffset: null },
    );
    const view = await render(<ArtistsView shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.hub-section-title')?.textContent).toBe('Explore the artists13 artists');
    expect(c.querySelector('.hub-avatar')?.className).toBe('hub-avatar palette-teal');
    expect(fake.callsOf('hub_artists', 'command')[0].args).toEqual({ q: '', offset: 0, limit: 12 });
    await press(c, 'Next page');
    expect(c.textContent).toContain('No artists on this page. Go to the previous page to keep browsing.');
    await view.unmount();
  });

  it('lets only the owner edit, trims the save, and rebuilds the closed form from the new revision', async () => {
    let record = artist(4);
    const fake = hub()
      .command('hub_artist', () => record)
      .command('hub_songs', () => ({ items: [], total: 0, nextOffset: null }))
      .command('hub_call', (args) => {
        const op = args.op as Record<string, unknown>;
        record = { ...artist(5), item: { ...artist(5).item, name: String(op.name), genre: String(op.genre) } };
        return { item: record.item };
      });
    const view = await render(<ArtistPage shell={fake.openWindow('main')} id="a1" />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.eyebrow')?.textContent).toBe('ARTIST · LOCAL DEMO');
    expect(c.textContent).toContain('No songs on this page.');
    await press(c, 'Edit artist page');
    const fields = c.querySelectorAll('.hub-write-form input, .hub-write-form textarea');
    expect([...fields].map((f) => (f as HTMLInputElement).value)).toEqual(['Mara', 'Folk', 'Bio', 'Guitar, Voice', 'Site | https://example.com']);
    await type(fields[0] as HTMLInputElement, '  Mara Quill  ');
    await type(fields[1] as HTMLInputElement, ' Folk noir ');
    await type(fields[3] as HTMLInputElement, 'Guitar, , Banjo');
    await press(c, 'Save artist page');
    expect(hubCalls(fake, 'updateArtist')[0]).toEqual({
      op: 'updateArtist', id: 'a1', name: 'Mara Quill', genre: 'Folk noir', bio: 'Bio', instruments: ['Guitar', 'Banjo'], links: [{ label: 'Site', url: 'https://example.com' }], revision: 4,
    });
    expect(c.querySelector('h1')?.textContent).toBe('Mara Quill');
    expect(c.querySelector('.hub-write-form')).toBeNull();
    expect(button(c, 'Edit artist page').getAttribute('aria-expanded')).toBe('false');
    await view.unmount();

    for (const other of [artist(4, 'someone-else'), artist(4.5), artist('4')]) {
      record = other;
      const again = await render(<ArtistPage shell={fake.openWindow('main')} id="a1" />);
      await flush();
      expect(again.container.querySelector('.hub-manage')).toBeNull();
      await again.unmount();
    }
  });
});

describe('the upload entry', () => {
  it('mounts the form once, keeps it while hidden, and cancels after a confirmation', async () => {
    const fake = hub()
      .command('package_info', () => packageMeta({ title: 'Demo', artist: 'Ann', description: '', tempo: 100, tracks: [], original: true, containsAi: false }))
      .command('hub_upload', () => ({ item: { id: 'u1', state: 'awaiting_file', bytes: 5, issues: [], revision: 1 } }))
      .command('hub_call', () => ({ item: {} }))
      .answerDialogs('/tmp/Demo.tnvpkg');
    const view = await render(<UploadEntry shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    expect(c.querySelector('.hub-upload-form')).toBeNull();
    await press(c, 'Upload a song…');
    const form = c.querySelector('.hub-upload-form');
    expect(form).not.toBeNull();
    await press(c, 'Choose package…');
    await press(c, 'Upload package');
    await press(c, 'Upload a song…');
    expect(c.querySelector('.hub-upload-form')).toBe(form);
    expect((form as HTMLElement).closest('[hidden]')).not.toBeNull();
    await press(c, 'Upload a song…');
    await press(c, 'Cancel upload…');
    expect(c.textContent).toContain('Cancel this unpublished upload?');
    await press(c, 'Keep upload');
    expect(hubCalls(fake, 'cancelUpload')).toHaveLength(0);
    await press(c, 'Cancel upload…');
    await press(c, 'Confirm cancellation');
    expect(hubCalls(fake, 'cancelUpload')).toEqual([{ op: 'cancelUpload', id: 'u1' }]);
    expect(c.querySelector('.hub-upload-item p')?.textContent).toBe('Upload: cancelled · 5 bytes');
    await press(c, 'Start another upload');
    expect(c.querySelector('.hub-upload-package')).toBeNull();
    expect(button(c, 'Choose package…').disabled).toBe(false);
    await view.unmount();
  });
});

describe('discussions and the moderation page', () => {
  it('marks pinned and locked discussions, counts replies and says when a search finds none', async () => {
    const fake = hub().command('hub_threads', (args) =>
      args.q === 'zzz'
        ? { items: [], total: 0, nextOffset: null }
        : { items: [{ id: 't1', title: 'Rules', author: 'Mo', pinned: true, locked: true, replyCount: 1 }], total: 1, nextOffset: null },
    );
    const view = await render(<ForumPage shell={fake.openWindow('main')} id="gear" title="Gear talk" />);
    await flush();
    const c = view.container;
    expect(fake.callsOf('hub_threads', 'command')[0].args).toEqual({ forumId: 'gear', q: '', offset: 0, limit: 12 });
    expect([...c.querySelectorAll('.hub-forum-row')].map((r) => r.textContent)).toEqual(['Pinned · RulesStarted by Mo · Locked1 reply→']);
    await type(c.querySelector('input[type=search]') as HTMLInputElement, ' zzz ');
    await act(async () => (c.querySelector('form.hub-search') as HTMLFormElement).requestSubmit());
    await flush();
    expect(c.querySelector('.hub-section-title')?.textContent).toBe('Results for “zzz”0 discussions');
    expect(c.textContent).toContain('No matching discussions. Try another title or clear the search.');
    await view.unmount();
  });

  it('opens the new discussion when the Hub names it', async () => {
    const fake = hub()
      .command('hub_threads', () => ({ items: [], total: 0, nextOffset: null }))
      .command('hub_thread', () => ({ item: { id: 't9', title: 'New one', locked: true, posts: [{ id: 'p1', author: 'Ann', role: 'Member', createdAt: '2026-01-01T00:00:00Z', body: 'Hi' }] }, demo: true }))
      .command('hub_call', () => ({ item: { id: 't9' } }));
    const view = await render(<HubSection section="Community" home={<ForumPage shell={fake.openWindow('main')} id="gear" title="Gear" />} page={(p) => (p.kind === 'thread' ? <ThreadPage shell={fake.openWindow('main')} id={p.id} /> : null)} />);
    await flush();
    const c = view.container;
    await type(c.querySelector('.hub-write-form input') as HTMLInputElement, ' New one ');
    await type(c.querySelector('.hub-write-form textarea') as HTMLTextAreaElement, 'Hi');
    await press(c, 'Create discussion');
    expect(hubCalls(fake, 'newThread')[0]).toMatchObject({ forumId: 'gear', title: 'New one', body: 'Hi' });
    expect(fake.callsOf('hub_thread', 'command')[0].args).toEqual({ id: 't9' });
    const thread = c.querySelector('[data-page=thread]') as HTMLElement;
    expect(thread.querySelector('h1')?.textContent).toBe('New one');
    expect(thread.textContent).toContain('This discussion is locked.');
    expect(thread.textContent).toContain('Replies are closed for this discussion.');
    expect(thread.textContent).toContain('Reading a local demo discussion. Replies are posted from your verified Hub account.');
    await view.unmount();
  });

  it('keeps the queue from anyone but a moderator, and any failed check counts as not one', async () => {
    let session: unknown = { account: { ...ACCOUNT, roles: ['member'] }, accessExpiresAt: '2027-01-01T00:00:00Z' };
    const fake = hub()
      .command('hub_session', () => {
        if (session instanceof Error) throw session;
        return session;
      })
      .command('hub_call', () => ({ items: [], total: 0, nextOffset: null }));
    const view = await render(<ModerationPage shell={fake.openWindow('main')} />);
    await flush();
    const c = view.container;
    expect(c.textContent).toContain('Moderators only.');
    session = { account: { ...ACCOUNT, roles: ['admin'] }, accessExpiresAt: '2027-01-01T00:00:00Z' };
    await act(async () => window.dispatchEvent(new Event(HUB_ACCOUNT_CHANGED)));
    await flush();
    expect(c.textContent).toContain('No open reports.');
    expect(hubCalls(fake, 'moderationReports')[0]).toEqual({ op: 'moderationReports', state: 'open', offset: 0, limit: 24 });
    session = new Error('keyring gone');
    await act(async () => window.dispatchEvent(new Event(HUB_ACCOUNT_CHANGED)));
    await flush();
    expect(c.textContent).not.toContain('No open reports.');
    await view.unmount();
  });
});

describe('reads that fail', () => {
  it('holds the reviews retry back during a rate limit and shows the catalog empty page', async () => {
    let n = 0;
    let refuse: (r: unknown) => void = () => {};
    const fake = hub()
      .command('hub_call', () => {
        n++;
        if (n === 1) return new Promise((_, reject) => (refuse = reject));
        return { items: [], total: 0, nextOffset: null };
      })
      .command('hub_songs', () => ({ items: [], total: 30, nextOffset: null }));
    const view = await render(<ReviewsSection shell={fake.openWindow('main')} songId="s1" />);
    await flush();
    expect(view.container.textContent).toContain('Reading reviews…');
    refuse(new Refusal({ kind: 'http', status: 429, message: 'Slow down.', retryAfterSeconds: 3 }));
    await flush();
    const retry = button(view.container, 'Retry reviews');
    expect([view.container.querySelector('[role=alert] p')?.textContent, retry.disabled]).toEqual(['Slow down.', true]);
    await advance(3000);
    expect(button(view.container, 'Retry reviews').disabled).toBe(false);
    await press(view.container, 'Retry reviews');
    expect(view.container.textContent).toContain('No reviews on this page.');
    await view.unmount();

    const catalog = await render(<CatalogView shell={fake.openWindow('main')} />);
    await flush();
    expect(catalog.container.querySelector('.hub-empty h2')?.textContent).toBe('No songs on this page');
    expect(button(catalog.container, 'Refresh songs').disabled).toBe(false);
    await catalog.unmount();
  });
});
