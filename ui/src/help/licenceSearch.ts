// The open-source notices as the licence viewer reads them: cut into pages of 12000 characters
// (code points), and searched case-insensitively for every literal occurrence of a query, by
// code points, overlapping occurrences included. The notices can be megabytes long, so the text
// is folded once and every search is a plain indexOf walk over the folded copy.

export const PAGE_SIZE = 12000;

const DOTTED_CAPITAL_I = '\u0130';
const CAPITAL_SIGMA = '\u03a3';
const SMALL_SIGMA = '\u03c3';

/** One code point folded: its lower case when that is one code point of the same length, else itself. */
function foldCodePoint(ch: string): string {
  const lower = ch.toLowerCase();
  if (lower.length !== ch.length) return ch;
  const cp = lower.codePointAt(0)!;
  return (cp > 0xffff ? 2 : 1) === lower.length ? lower : ch;
}

function foldEach(text: string): string {
  let out = '';
  for (const ch of text) out += foldCodePoint(ch);
  return out;
}

/**
 * The text folded one code point at a time, so that every position stays where it was: each
 * code point becomes its lower case when that is a single code point, else stays as it is (the
 * capital I with a dot, whose lower case is two). The whole-text lower case gives the same
 * result once the one context-dependent rule (a final capital sigma) and the one expanding
 * letter are kept out of it; the per-code-point walk is the fallback when it does not.
 */
export function foldCase(text: string): string {
  const parts = text.includes(DOTTED_CAPITAL_I) ? text.split(DOTTED_CAPITAL_I) : [text];
  const folded = parts.map((part) => (part.includes(CAPITAL_SIGMA) ? part.replaceAll(CAPITAL_SIGMA, SMALL_SIGMA) : part).toLowerCase()).join(DOTTED_CAPITAL_I);
  return folded.length === text.length ? folded : foldEach(text);
}

const isHigh = (c: number) => c >= 0xd800 && c <= 0xdbff;
const isLow = (c: number) => c >= 0xdc00 && c <= 0xdfff;

/** A notices text ready for paging and searching. */
export interface LicenceText {
  readonly text: string;
  readonly folded: string;
  /** The code-unit index of every surrogate pair, ascending (none in most texts). */
  readonly pairs: readonly number[];
  /** The length in code points. */
  readonly length: number;
}

export function prepareLicenceText(text: string): LicenceText {
  const pairs: number[] = [];
  if (/[\ud800-\udbff][\udc00-\udfff]/.test(text)) {
    for (let i = 0; i + 1 < text.length; i++) {
      if (isHigh(text.charCodeAt(i)) && isLow(text.charCodeAt(i + 1))) {
        pairs.push(i);
        i++;
      }
    }
  }
  return { text, folded: foldCase(text), pairs, length: text.length - pairs.length };
}

/** The code-point position of a code-unit index. */
function pointOf(doc: LicenceText, unit: number): number {
  const { pairs } = doc;
  let lo = 0;
  let hi = pairs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (pairs[mid]! < unit) lo = mid + 1;
    else hi = mid;
  }
  return unit - lo;
}

/** The code-unit index of a code-point position (the text's end for one past the last). */
export function unitOf(doc: LicenceText, point: number): number {
  const { pairs } = doc;
  // Pair j starts at code point pairs[j] - j; every pair that starts before `point` adds a unit.
  let lo = 0;
  let hi = pairs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (pairs[mid]! - mid < point) lo = mid + 1;
    else hi = mid;
  }
  return point + lo;
}

/** The code points of a query. */
export function queryLength(query: string): number {
  let n = 0;
  for (let i = 0; i < query.length; i++, n++) if (isHigh(query.charCodeAt(i)) && isLow(query.charCodeAt(i + 1))) i++;
  return n;
}

/**
 * The code-point position of every occurrence of the query in the text, ascending: compared
 * after folding both, taken literally, overlapping (the search resumes one code point after
 * each start). An empty query has none.
 */
export function findAll(doc: LicenceText, query: string): number[] {
  const q = foldCase(query);
  const found: number[] = [];
  if (q === '') return found;
  const hay = doc.folded;
  const plain = doc.pairs.length === 0;
  // A query that starts with a low or ends with a high surrogate could land inside a pair.
  const checkStart = isLow(q.charCodeAt(0));
  const checkEnd = isHigh(q.charCodeAt(q.length - 1));
  if (plain && !checkStart && !checkEnd) {
    // No pair anywhere: every start is a code-point start, and positions are indices.
    for (let i = hay.indexOf(q); i >= 0; i = hay.indexOf(q, i + 1)) found.push(i);
    return found;
  }
  let i = hay.indexOf(q);
  while (i >= 0) {
    const end = i + q.length;
    const splits = (checkStart && i > 0 && isHigh(hay.charCodeAt(i - 1))) || (checkEnd && end < hay.length && isLow(hay.charCodeAt(end)));
    if (!splits) found.push(plain ? i : pointOf(doc, i));
    i = hay.indexOf(q, isHigh(hay.charCodeAt(i)) && isLow(hay.charCodeAt(i + 1)) ? i + 2 : i + 1);
  }
  return found;
}

export type FindDirection = 'typing' | 'forward' | 'backward';

/**
 * The occurrence a find selects, or -1 for none. From typing: the first. Forward: the first after
 * the selected position, else the first. Backward: the last before it, else the last.
 */
export function nextMatch(matches: readonly number[], selected: number, direction: FindDirection): number {
  if (matches.length === 0) return -1;
  if (direction === 'typing') return matches[0]!;
  // The first index whose position is above (forward) or at least (backward) the selection.
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (direction === 'forward' ? matches[mid]! <= selected : matches[mid]! < selected) lo = mid + 1;
    else hi = mid;
  }
  if (direction === 'forward') return lo < matches.length ? matches[lo]! : matches[0]!;
  return lo > 0 ? matches[lo - 1]! : matches[matches.length - 1]!;
}

/** How many pages the text fills (at least one). */
export function pageCount(doc: LicenceText): number {
  return Math.max(1, Math.ceil(doc.length / PAGE_SIZE));
}

/** The page (from 0) that holds a code-point position. */
export function pageOf(position: number): number {
  return Math.floor(position / PAGE_SIZE);
}

/** One page's text, cut into what comes before, inside and after the part of a match on it. */
export interface PagePieces {
  before: string;
  mark: string;
  after: string;
}

/**
 * The page's text, with the part of the selected match (its start and length in code points, or
 * a start of -1) that lies on the page as `mark` (empty when none of it does).
 */
export function pagePieces(doc: LicenceText, page: number, match: number, length: number): PagePieces {
  const first = page * PAGE_SIZE;
  const last = Math.min(doc.length, first + PAGE_SIZE);
  const from = unitOf(doc, first);
  const to = unitOf(doc, last);
  if (match < 0 || length <= 0 || match >= last || match + length <= first) return { before: doc.text.slice(from, to), mark: '', after: '' };
  const a = unitOf(doc, Math.max(first, match));
  const b = unitOf(doc, Math.min(last, match + length));
  return { before: doc.text.slice(from, a), mark: doc.text.slice(a, b), after: doc.text.slice(b, to) };
}
