import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { BridgeError } from '../wire/bridge';
import { pageLinkAllowed } from '../shell/links';
import { classify, hubErrorText, hubTextLength, newIdempotencyKey, pageCommand, secondsLeft } from './request';

const hub = (fields: Record<string, unknown>) => ({ kind: 'invalid', status: null, code: 'x', message: 'Hub said no.', ...fields });
const NOW = 1_000_000;

describe('classifying Hub failures', () => {
  const cases: Array<[string, unknown, boolean, string, string, boolean]> = [
    ['time-out first', hub({ status: 404 }), true, 'Hub took too long', 'The request timed out. Try again in a moment.', true],
    ['a reply that is not JSON', new BridgeError('The shell gave a reply that is not JSON.'), false, 'Could not read the Hub response', 'The Hub returned an unexpected response. Try again in a moment.', true],
    ['a syntax error', new SyntaxError('Unexpected token'), false, 'Could not read the Hub response', 'The Hub returned an unexpected response. Try again in a moment.', true],
    ['404 before its kind', hub({ status: 404, kind: 'offline' }), false, 'This page is no longer available', 'Hub said no.', false],
    ['offline', hub({ kind: 'offline' }), false, 'Hub is offline', 'Hub said no.', true],
    ['the Hub timed out', hub({ kind: 'timeout' }), false, 'Hub took too long', 'Hub said no.', true],
    ['malformed', hub({ kind: 'malformed' }), false, 'Could not read the Hub response', 'Hub said no.', true],
    ['unavailable', hub({ kind: 'unavailable', status: 401 }), false, 'Not available on this Hub', 'Hub said no.', false],
    ['signed out', hub({ kind: 'signedOut' }), false, 'Sign in to view this page', 'Hub said no.', false],
    ['401 of another kind', hub({ kind: 'other', status: 401 }), false, 'Sign in to view this page', 'Hub said no.', false],
    ['403', hub({ kind: 'invalid', status: 403 }), false, 'This page is restricted', 'Hub said no.', false],
    ['invalid', hub({ kind: 'invalid', status: 400 }), false, 'Could not open this page', 'Hub said no.', false],
    ['a server error of an unknown kind', hub({ kind: 'new', status: 502 }), false, 'Hub is having trouble', 'Hub said no.', true],
    ['another status of an unknown kind', hub({ kind: 'new', status: 409 }), false, 'Could not load this page', 'Hub said no.', true],
    ['a plain sentence', 'Command hub_songs not found', false, 'Could not load this page', 'Command hub_songs not found', true],
    ['an error', new Error('boom'), false, 'Could not load this page', 'boom', true],
    ['nothing useful', 42, false, 'Could not load this page', 'The Hub could not be reached. Your Studio session is still open.', true],
    ['an object with a message but no kind', { message: 'odd' }, false, 'Could not load this page', 'odd', true],
  ];
  it.each(cases)('%s', (_, failure, timedOut, title, message, retryable) => {
    const c = classify(failure, timedOut, NOW);
    expect([c.title, c.message, c.retryable]).toEqual([title, message, retryable]);
    expect(c.retryAt).toBeUndefined();
  });

  it.each([
    [5, NOW + 5000],
    [0, NOW],
    [2.5, NOW + 2500],
    [-1, NOW + 60_000],
    [Infinity, NOW + 60_000],
    ['5', NOW + 60_000],
    [undefined, NOW + 60_000],
  ])('a rate limit with retry-after %s may be retried at its time', (seconds, at) => {
    const c = classify(hub({ kind: 'offline', status: 429, retryAfterSeconds: seconds }), false, NOW);
    expect([c.title, c.retryable, c.retryAt]).toEqual(['Please wait before trying again', true, at]);
  });

  it('never throws, whatever it is given', () => {
    fc.assert(
      fc.property(fc.anything(), fc.boolean(), (value, timedOut) => {
        const c = classify(value, timedOut, NOW);
        return typeof c.title === 'string' && typeof c.message === 'string' && typeof c.retryable === 'boolean';
      }),
    );
  });
});

describe('page addresses', () => {
  const cases: Array<[string, unknown]> = [
    ['/songs', { command: 'hub_songs', args: { query: {} } }],
    [
      '/songs?q=blue+moon&instrument=bass&tuning=Drop%20D&difficulty=3&artistId=a%2F1&sort=new&offset=12&limit=12',
      { command: 'hub_songs', args: { query: { q: 'blue moon', instrument: 'bass', tuning: 'Drop D', difficulty: 3, artistId: 'a/1', sort: 'new', offset: 12, limit: 12 } } },
    ],
    ['/songs?difficulty=hard&offset=', { command: 'hub_songs', args: { query: {} } }],
    ['/artists?q=ann', { command: 'hub_artists', args: { q: 'ann', offset: null, limit: null } }],
    ['/forums?offset=24&limit=12', { command: 'hub_forums', args: { offset: 24, limit: 12 } }],
    ['/threads?forumId=help&offset=0', { command: 'hub_threads', args: { forumId: 'help', q: null, offset: 0, limit: null } }],
    ['/songs/s%201/reviews?offset=12&limit=12', { command: 'hub_call', args: { op: { op: 'reviews', songId: 's 1', offset: 12, limit: 12 } } }],
    ['/songs/abc', { command: 'hub_song', args: { id: 'abc' } }],
    ['/artists/%C3%A9l%C3%A8ve', { command: 'hub_artist', args: { id: 'élève' } }],
    ['/threads/t%2F2', { command: 'hub_thread', args: { id: 't/2' } }],
    ['/playlists', null],
    ['/songs/', null],
    ['/songs/%E0%A4%A', null],
    ['/constructor/x', null],
    ['/songs/a/b', null],
    ['songs', null],
    ['', null],
  ];
  it.each(cases)('%s', (address, expected) => {
    expect(pageCommand(address)).toEqual(expected);
  });

  it('maps any text without throwing', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.webPath(), fc.webUrl().map((u) => u.replace(/^[a-z]+:\/\/[^/]*/, ''))), (address) => {
        const mapped = pageCommand(address);
        return mapped === null || typeof mapped.command === 'string';
      }),
    );
  });
});

describe('error text, keys and lengths', () => {
  it.each([
    [hub({ fieldErrors: { title: 'Too long.', body: 'Required.' } }), 'Hub said no. · title: Too long. · body: Required.'],
    [hub({}), 'Hub said no.'],
    [hub({ fieldErrors: null }), 'Hub said no.'],
    [new Error('boom'), 'boom'],
    ['plain', 'plain'],
    [null, 'null'],
  ])('error text %#', (failure, text) => {
    expect(hubErrorText(failure)).toBe(text);
  });

  it('makes version-4 keys from the UUID source or from random bytes', () => {
    const form = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(newIdempotencyKey({ randomUUID: () => 'ABCDEF01-2345-4678-9ABC-DEF012345678' })).toBe('abcdef01-2345-4678-9abc-def012345678');
    const ones = newIdempotencyKey({ getRandomValues: (a) => ((a as unknown as Uint8Array).fill(0xff), a) });
    expect(ones).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    const zeros = newIdempotencyKey({ getRandomValues: (a) => a });
    expect(zeros).toBe('00000000-0000-4000-8000-000000000000');
    expect(newIdempotencyKey()).toMatch(form);
    expect(newIdempotencyKey({})).toMatch(form);
    expect(new Set(Array.from({ length: 50 }, () => newIdempotencyKey({}))).size).toBe(50);
  });

  it.each([
    ['  abc  ', 3],
    ['😀😀', 2],
    ['é', 1],
    ['\n\t', 0],
    ['a b', 3],
  ])('the length of %j is %i', (text, n) => {
    expect(hubTextLength(text)).toBe(n);
  });

  it('rounds the seconds left up', () => {
    expect([secondsLeft(NOW + 4001, NOW), secondsLeft(NOW + 5000, NOW), secondsLeft(NOW, NOW), secondsLeft(NOW - 1, NOW)]).toEqual([5, 5, 0, 0]);
  });
});

describe("link.open's check", () => {
  const prefix = 'https://tabs.example/';
  const cases: Array<[string, boolean]> = [
    ['https://tabs.example', true],
    ['http://tabs.example/', true],
    ['HTTPS://Tabs.Example/a?b=c#d', true],
    ['https://tabs.example:8443/x', true],
    ['https://[::1]:8080/', true],
    ['https://tabs.example/a@b', true],
    ['https://tabs.example/café', true],
    [prefix + 'a'.repeat(2048 - prefix.length), true],
    [prefix + 'a'.repeat(2046 - prefix.length) + '😀', true],
    [prefix + 'a'.repeat(2049 - prefix.length), false],
    ['', false],
    ['https://', false],
    ['https:///x', false],
    ['https://:80/', false],
    ['https://tabs.example:/', false],
    ['https://tabs.example:8x/', false],
    ['https://[]/', false],
    ['https:tabs.example', false],
    ['ftp://tabs.example/', false],
    ['javascript:alert(1)', false],
    ['tunvale://app/index.html', false],
    ['//tabs.example/', false],
    [' https://tabs.example/', false],
    ['https://user@tabs.example/', false],
    ['https://user:pw@tabs.example/', false],
    ['https://tabs.example\\@evil.example/', false],
    ['https://tabs example/', false],
    ['https://tabs.example/\u0001', false],
    ['https://tabs.example/a\nb', false],
    ['https://tabs.example/\u007f', false],
    ['https://tabs.example/\u0085', false],
    ['https://tabs.example/\ud800', false],
  ];
  it.each(cases)('%j → %s', (url, allowed) => {
    expect(pageLinkAllowed(url)).toBe(allowed);
  });

  it('accepts only http and https addresses without credentials or control characters', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string({ unit: 'binary' }), fc.webUrl({ withQueryParameters: true, withFragments: true }), fc.webUrl().map((u) => u.replace('://', '://me:pw@'))), (url) => {
        if (!pageLinkAllowed(url)) return true;
        const lower = url.toLowerCase();
        const authority = url.slice(url.indexOf('//') + 2).split(/[/?#]/)[0];
        return (
          (lower.startsWith('http://') || lower.startsWith('https://')) &&
          [...url].length <= 2048 &&
          !authority.includes('@') &&
          !/[\u0000-\u001f\u007f-\u009f]/.test(url)
        );
      }),
    );
    fc.assert(
      fc.property(fc.webUrl({ validSchemes: ['http', 'https'], withQueryParameters: true, withFragments: true }), (url) => pageLinkAllowed(url) === [...url].length <= 2048),
    );
  });
});
