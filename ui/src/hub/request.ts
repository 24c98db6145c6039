// What every Hub page shares that is not drawn: the page addresses and the commands behind them,
// the classification of failures, the error text, idempotency keys and the text length rule.

import type { Args, SongQuery } from '../generated/commands';
import { BridgeError } from '../wire/bridge';

/** Every Hub list asks for pages of this many items. */
export const HUB_PAGE_SIZE = 12;
/** How long a page, a status or a session call may take before it is given up. */
export const HUB_TIME_LIMIT_MS = 8000;
/** The wait after a rate limit that names no time of its own. */
export const DEFAULT_RETRY_SECONDS = 60;

export const UNSUPPORTED_PAGE = 'This Hub page is not supported.';
export const NO_REVISION = 'The Hub did not say which revision this is. Check again, then try once more.';

/** The structured failure every Hub command rejects with. */
export interface HubError {
  kind: string;
  status: number | null;
  code?: unknown;
  message: string;
  fieldErrors?: Record<string, unknown>;
  retryAfterSeconds?: unknown;
}

export function isHubError(value: unknown): value is HubError {
  return value !== null && typeof value === 'object' && 'kind' in value && 'message' in value;
}

/** A page of a Hub list. */
export interface HubPage<T = unknown> {
  items: T[];
  total: number;
  nextOffset: number | null;
  demo?: boolean;
}

export interface ClassifiedFailure {
  title: string;
  message: string;
  retryable: boolean;
  /** Not before this time (ms), after a rate limit. */
  retryAt?: number;
}

/** The seconds a rate limit asks to wait: a finite number of at least 0, else 60. */
export function retryAfter(error: HubError): number {
  const seconds = error.retryAfterSeconds;
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds >= 0 ? seconds : DEFAULT_RETRY_SECONDS;
}

function statusOf(error: HubError): number | null {
  return typeof error.status === 'number' ? error.status : null;
}

function messageOf(error: HubError): string {
  return typeof error.message === 'string' ? error.message : String(error.message);
}

function notJson(failure: unknown): boolean {
  if (failure instanceof SyntaxError) return true;
  return failure instanceof BridgeError && /not JSON/.test(failure.message);
}

const NO_HUB = 'The Hub could not be reached. Your Studio session is still open.';

/** Turns a failed request into what the page frame shows; the first matching rule wins. */
export function classify(failure: unknown, timedOut: boolean, now: number = Date.now()): ClassifiedFailure {
  if (timedOut) return { title: 'Hub took too long', message: 'The request timed out. Try again in a moment.', retryable: true };
  if (notJson(failure)) {
    return { title: 'Could not read the Hub response', message: 'The Hub returned an unexpected response. Try again in a moment.', retryable: true };
  }
  if (isHubError(failure)) {
    const status = statusOf(failure);
    const message = messageOf(failure);
    const kind = failure.kind;
    const fail = (title: string, retryable: boolean): ClassifiedFailure => ({ title, message, retryable });
    if (status === 404) return fail('This page is no longer available', false);
    if (status === 429) return { ...fail('Please wait before trying again', true), retryAt: now + retryAfter(failure) * 1000 };
    if (kind === 'offline') return fail('Hub is offline', true);
    if (kind === 'timeout') return fail('Hub took too long', true);
    if (kind === 'malformed') return fail('Could not read the Hub response', true);
    if (kind === 'unavailable') return fail('Not available on this Hub', false);
    if (kind === 'signedOut' || status === 401) return fail('Sign in to view this page', false);
    if (status === 403) return fail('This page is restricted', false);
    if (kind === 'invalid') return fail('Could not open this page', false);
    return fail(status !== null && status >= 500 ? 'Hub is having trouble' : 'Could not load this page', true);
  }
  let message = NO_HUB;
  if (typeof failure === 'string' && failure !== '') message = failure;
  else if (failure instanceof Error && failure.message !== '') message = failure.message;
  else if (failure !== null && typeof failure === 'object') {
    const m = (failure as Record<string, unknown>).message;
    if (typeof m === 'string' && m !== '') message = m;
  }
  return { title: 'Could not load this page', message, retryable: true };
}

/** The text a Hub view shows for a failure: a Hub error's message and its field errors. */
export function hubErrorText(failure: unknown): string {
  if (isHubError(failure)) {
    const parts = [messageOf(failure)];
    const fields = failure.fieldErrors;
    if (fields !== null && typeof fields === 'object' && !Array.isArray(fields)) {
      for (const [name, text] of Object.entries(fields)) parts.push(`${name}: ${typeof text === 'string' ? text : String(text)}`);
    }
    return parts.join(' · ');
  }
  if (failure !== null && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

/** The commands behind the Hub's page addresses. */
export type PageCommandName = 'hub_songs' | 'hub_artists' | 'hub_forums' | 'hub_threads' | 'hub_call' | 'hub_song' | 'hub_artist' | 'hub_thread';

/** A command with its arguments, as a page address asks for it. */
export type PageCommand = { [K in PageCommandName]: { command: K; args: Args[K] } }[PageCommandName];

function decodeId(segment: string): string | null {
  try {
    const id = decodeURIComponent(segment);
    return id === '' ? null : id;
  } catch {
    return null;
  }
}

const ITEM_COMMANDS = new Map<string, 'hub_song' | 'hub_artist' | 'hub_thread'>([
  ['songs', 'hub_song'],
  ['artists', 'hub_artist'],
  ['threads', 'hub_thread'],
]);

/** The command behind a Hub page address, or null for an address no command serves. */
export function pageCommand(address: string): PageCommand | null {
  const q = address.indexOf('?');
  const path = q < 0 ? address : address.slice(0, q);
  const query = new URLSearchParams(q < 0 ? '' : address.slice(q + 1));
  const text = (key: string): string | undefined => query.get(key) ?? undefined;
  const number = (key: string): number | undefined => {
    const value = query.get(key);
    if (value === null || value.trim() === '') return undefined;
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  };
  const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);
  // The query keeps only the keys the address gives; leaving out a key takes nothing from the type.
  const present = (record: SongQuery): SongQuery => Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined));

  switch (path) {
    case '/songs':
      return {
        command: 'hub_songs',
        args: {
          query: present({
            q: text('q'),
            instrument: text('instrument'),
            tuning: text('tuning'),
            difficulty: number('difficulty'),
            artistId: text('artistId'),
            sort: text('sort'),
            offset: number('offset'),
            limit: number('limit'),
          }),
        },
      };
    case '/artists':
      return { command: 'hub_artists', args: { q: orNull(text('q')), offset: orNull(number('offset')), limit: orNull(number('limit')) } };
    case '/forums':
      return { command: 'hub_forums', args: { offset: orNull(number('offset')), limit: orNull(number('limit')) } };
    case '/threads':
      return {
        command: 'hub_threads',
        args: { forumId: orNull(text('forumId')), q: orNull(text('q')), offset: orNull(number('offset')), limit: orNull(number('limit')) },
      };
  }
  const parts = path.split('/');
  if (parts.length === 4 && parts[0] === '' && parts[1] === 'songs' && parts[3] === 'reviews') {
    const songId = decodeId(parts[2]);
    if (songId === null) return null;
    return { command: 'hub_call', args: { op: { op: 'reviews', songId, offset: orNull(number('offset')), limit: orNull(number('limit')) } } };
  }
  if (parts.length === 3 && parts[0] === '') {
    const command = ITEM_COMMANDS.get(parts[1]);
    const id = decodeId(parts[2]);
    if (command !== undefined && id !== null) return { command, args: { id } };
  }
  return null;
}

/** A random version-4 UUID, lower-case 8-4-4-4-12, for a retryable write. */
export function newIdempotencyKey(source: { randomUUID?: () => string; getRandomValues?: <T extends ArrayBufferView>(a: T) => T } | undefined = globalThis.crypto): string {
  if (source?.randomUUID) return source.randomUUID().toLowerCase();
  const bytes = new Uint8Array(16);
  if (source?.getRandomValues) source.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/**
 * The revision a write names. A record the Hub gave without a whole-number revision cannot be
 * written: the write fails with a sentence before anything is sent (the command takes a number).
 */
export function writeRevision(revision: number | null): number {
  if (revision === null) throw new Error(NO_REVISION);
  return revision;
}

/** The length of a Hub text: its code points after trimming white space at both ends. */
export function hubTextLength(text: string): number {
  let n = 0;
  for (const _ of text.trim()) n++;
  return n;
}

/** The seconds left until a time, rounded up; 0 when it has passed. */
export function secondsLeft(until: number, now: number): number {
  return until > now ? Math.ceil((until - now) / 1000) : 0;
}
