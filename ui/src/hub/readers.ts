// The readers of the Hub's replies. A reply is outside data: every reader takes whatever value
// it is given and returns a well-formed record (or null where an item cannot stand), never
// throwing, so that a page shows what it can read of an odd reply instead of breaking.

import type { HubPage } from './request';

type Obj = Record<string, unknown>;

function obj(value: unknown): Obj | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Obj) : null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** An id: a text, or a number written as text; null for anything else or an empty text. */
function id(value: unknown): string | null {
  if (typeof value === 'string') return value === '' ? null : value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0;
}

function number(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

/** The member `item` of a reply when it is an object, else the reply itself. */
function itemOf(value: unknown): Obj | null {
  const root = obj(value);
  if (root === null) return null;
  return obj(root.item) ?? root;
}

function demoOf(value: unknown): boolean {
  return obj(value)?.demo === true;
}

/** A page of items read with `item` (items it cannot read are left out). */
export function readPage<T>(value: unknown, item: (v: unknown) => T | null): HubPage<T> {
  const root = obj(value) ?? {};
  const items: T[] = [];
  if (Array.isArray(root.items)) {
    for (const v of root.items) {
      const read = item(v);
      if (read !== null) items.push(read);
    }
  }
  const total = typeof root.total === 'number' && Number.isInteger(root.total) && root.total >= 0 ? root.total : items.length;
  const next = root.nextOffset;
  const nextOffset = typeof next === 'number' && Number.isInteger(next) && next >= 0 ? next : null;
  return { items, total, nextOffset, demo: root.demo === true };
}

// ---- songs

export interface SongSummary {
  id: string;
  title: string;
  artist: string;
  tempo: number;
  instrument: string;
  tuning: string;
  difficulty: number;
  original: boolean;
  containsAi: boolean;
  color: string;
}

export interface SongRecord extends SongSummary {
  artistId: string;
  version: string;
  tags: string[];
  description: string;
  aiVerification: string;
  packageAvailable: boolean;
  previewUrl: string;
  tracks: string[];
}

export function readSongSummary(value: unknown): SongSummary | null {
  const v = obj(value);
  const songId = v ? id(v.id) : null;
  if (v === null || songId === null) return null;
  const difficulty = v.difficulty;
  return {
    id: songId,
    title: text(v.title),
    artist: text(v.artist),
    tempo: number(v.tempo),
    instrument: text(v.instrument),
    tuning: text(v.tuning),
    difficulty: typeof difficulty === 'number' && Number.isInteger(difficulty) && difficulty >= 0 && difficulty <= 5 ? difficulty : 0,
    original: v.original === true,
    containsAi: v.containsAi === true,
    color: text(v.color),
  };
}

export const readSongs = (value: unknown): HubPage<SongSummary> => readPage(value, readSongSummary);

export function readSong(value: unknown): { item: SongRecord | null; demo: boolean } {
  const v = itemOf(value);
  const summary = readSongSummary(v);
  if (v === null || summary === null) return { item: null, demo: demoOf(value) };
  const version = v.version;
  return {
    item: {
      ...summary,
      artistId: id(v.artistId) ?? '',
      version: typeof version === 'number' && Number.isFinite(version) ? String(version) : text(version),
      tags: texts(v.tags),
      description: text(v.description),
      aiVerification: text(v.aiVerification),
      packageAvailable: v.packageAvailable === true,
      previewUrl: text(v.previewUrl),
      tracks: texts(v.tracks),
    },
    demo: demoOf(value),
  };
}

// ---- artists

export interface ArtistSummary {
  id: string;
  name: string;
  genre: string;
  bio: string;
  color: string;
  initials: string;
}

// A type, not an interface: a link goes to the Hub as a JSON value.
export type ArtistLink = {
  label: string;
  url: string;
};

export interface ArtistRecord extends ArtistSummary {
  instruments: string[];
  links: ArtistLink[];
  ownerId: string | null;
  /** The record's revision; null unless the Hub gave an integer. */
  revision: number | null;
}

export function readArtistSummary(value: unknown): ArtistSummary | null {
  const v = obj(value);
  const artistId = v ? id(v.id) : null;
  if (v === null || artistId === null) return null;
  return { id: artistId, name: text(v.name), genre: text(v.genre), bio: text(v.bio), color: text(v.color), initials: text(v.initials) };
}

export const readArtists = (value: unknown): HubPage<ArtistSummary> => readPage(value, readArtistSummary);

export function readArtist(value: unknown): { item: ArtistRecord | null; demo: boolean } {
  const v = itemOf(value);
  const summary = readArtistSummary(v);
  if (v === null || summary === null) return { item: null, demo: demoOf(value) };
  const links: ArtistLink[] = [];
  if (Array.isArray(v.links)) {
    for (const l of v.links) {
      const link = obj(l);
      if (link) links.push({ label: text(link.label), url: text(link.url) });
    }
  }
  const revision = v.revision;
  return {
    item: {
      ...summary,
      instruments: texts(v.instruments),
      links,
      ownerId: id(v.ownerId),
      revision: typeof revision === 'number' && Number.isInteger(revision) ? revision : null,
    },
    demo: demoOf(value),
  };
}

// ---- forums and discussions

export interface Forum {
  id: string;
  title: string;
  description: string;
  category: string;
  threadCount: number;
}

export interface ThreadSummary {
  id: string;
  title: string;
  author: string;
  pinned: boolean;
  locked: boolean;
  replyCount: number;
}

export interface Post {
  id: string;
  author: string;
  role: string;
  createdAt: string;
  body: string;
}

export interface Thread {
  id: string;
  title: string;
  locked: boolean;
  posts: Post[];
}

export function readForum(value: unknown): Forum | null {
  const v = obj(value);
  const forumId = v ? id(v.id) : null;
  if (v === null || forumId === null) return null;
  return { id: forumId, title: text(v.title), description: text(v.description), category: text(v.category), threadCount: count(v.threadCount) };
}

export const readForums = (value: unknown): HubPage<Forum> => readPage(value, readForum);

export function readThreadSummary(value: unknown): ThreadSummary | null {
  const v = obj(value);
  const threadId = v ? id(v.id) : null;
  if (v === null || threadId === null) return null;
  return { id: threadId, title: text(v.title), author: text(v.author), pinned: v.pinned === true, locked: v.locked === true, replyCount: count(v.replyCount) };
}

export const readThreads = (value: unknown): HubPage<ThreadSummary> => readPage(value, readThreadSummary);

function readPost(value: unknown): Post | null {
  const v = obj(value);
  const postId = v ? id(v.id) : null;
  if (v === null || postId === null) return null;
  return { id: postId, author: text(v.author), role: text(v.role), createdAt: text(v.createdAt), body: text(v.body) };
}

export function readThread(value: unknown): { item: Thread | null; demo: boolean } {
  const v = itemOf(value);
  const threadId = v ? id(v.id) : null;
  if (v === null || threadId === null) return { item: null, demo: demoOf(value) };
  const posts: Post[] = [];
  if (Array.isArray(v.posts)) {
    for (const p of v.posts) {
      const post = readPost(p);
      if (post) posts.push(post);
    }
  }
  return { item: { id: threadId, title: text(v.title), locked: v.locked === true, posts }, demo: demoOf(value) };
}

/** The id of what a write created ({item: {id}} or {id}); null when the Hub named none. */
export function readCreatedId(value: unknown): string | null {
  const v = itemOf(value);
  return v ? id(v.id) : null;
}

// ---- reviews and reports

export interface Review {
  id: string;
  author: string;
  authorId: string | null;
  overall: number;
  accuracy: number;
  playability: number;
  createdAt: string;
  body: string;
  revision: number | null;
}

function score(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 5 ? value : 3;
}

function revisionOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) ? value : null;
}

export function readReview(value: unknown): Review | null {
  const v = obj(value);
  const reviewId = v ? id(v.id) : null;
  if (v === null || reviewId === null) return null;
  return {
    id: reviewId,
    author: text(v.author),
    authorId: id(v.authorId),
    overall: score(v.overall),
    accuracy: score(v.accuracy),
    playability: score(v.playability),
    createdAt: text(v.createdAt),
    body: text(v.body),
    revision: revisionOf(v.revision),
  };
}

export const readReviews = (value: unknown): HubPage<Review> => readPage(value, readReview);

export interface ModerationAction {
  action: string;
  actorId: string;
  note: string;
}

export interface Report {
  id: string;
  targetType: string;
  targetId: string;
  reason: string;
  state: string;
  revision: number | null;
  createdAt: string;
  reporterId: string;
  details: string;
  actions: ModerationAction[];
}

export function readReport(value: unknown): Report | null {
  const v = obj(value);
  const reportId = v ? id(v.id) : null;
  if (v === null || reportId === null) return null;
  const actions: ModerationAction[] = [];
  if (Array.isArray(v.actions)) {
    for (const a of v.actions) {
      const action = obj(a);
      if (action) actions.push({ action: text(action.action), actorId: id(action.actorId) ?? '', note: text(action.note) });
    }
  }
  return {
    id: reportId,
    targetType: text(v.targetType),
    targetId: id(v.targetId) ?? '',
    reason: text(v.reason),
    state: text(v.state),
    revision: revisionOf(v.revision),
    createdAt: text(v.createdAt),
    reporterId: id(v.reporterId) ?? '',
    details: text(v.details),
    actions,
  };
}

export const readReports = (value: unknown): HubPage<Report> => readPage(value, readReport);

// ---- uploads

export interface UploadItem {
  id: string;
  state: string;
  bytes: number;
  issues: string[];
  revision: number | null;
}

export function readUploadItem(value: unknown): UploadItem | null {
  const v = itemOf(value);
  const uploadId = v ? id(v.id) : null;
  if (v === null || uploadId === null) return null;
  const issues: string[] = [];
  if (Array.isArray(v.issues)) {
    for (const i of v.issues) {
      const issue = obj(i);
      if (issue && typeof issue.message === 'string') issues.push(issue.message);
      else if (typeof i === 'string') issues.push(i);
    }
  }
  return { id: uploadId, state: text(v.state), bytes: count(v.bytes), issues, revision: revisionOf(v.revision) };
}
