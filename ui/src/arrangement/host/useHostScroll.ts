// How the track host follows the tab editor's scroll: every overlay is placed by it, a scroll the
// browser gives an overlay is handed to the editor, and with many tab tracks only the headers of
// the rows near the view are drawn.

import { useEffect, useMemo, useRef, useState, type FocusEvent as ReactFocusEvent, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import type { SelectedLaneStore } from '../../practice/actions';
import type { Row } from '../../tab/geometry';
import { ScrollPlace } from '../scrollPlace';
import { RULER_PX } from './geometry';

/** Up to this many tab tracks have every header drawn; past it only those within this many px of the view are. */
const HEADERS_WHOLE = 12;
const HEADER_MARGIN_PX = 800;

export function useHostScroll(o: { editor: HTMLDivElement | null; host: RefObject<HTMLDivElement | null>; rows: readonly Row[]; tabIds: readonly string[]; selectedLane: SelectedLaneStore; hasLocators: boolean }) {
  const { editor, host, rows, tabIds } = o;
  // Where the editor is scrolled: the overlays follow it without this host drawing again. The
  // host draws again for a scroll only when it changes which tab tracks' headers are drawn.
  const place = useMemo(() => new ScrollPlace(), []);
  const [windowTop, setWindowTop] = useState(0);

  // Many tab tracks: only the headers (and their automation and folded overlays) of the rows near
  // the view are drawn; they lie over the tab editor at the rows' places, so leaving out the others
  // moves nothing. The height a header not drawn needs is the one it needed when last drawn.
  const viewHeight = editor?.clientHeight ?? 0;
  const allHeaders = rows.length <= HEADERS_WHOLE || !(viewHeight > 0);
  const near = (row: Row, top: number) => row.top + row.height > top - HEADER_MARGIN_PX && row.top < top + viewHeight + HEADER_MARGIN_PX;
  const drawnRow = (row: Row) => allHeaders || near(row, windowTop);
  // Whether the editor scrolled to `b` draws the same headers as scrolled to `a`.
  const sameHeaders = useRef<(a: number, b: number) => boolean>(() => true);
  sameHeaders.current = (a, b) => allHeaders || rows.every((r) => near(r, a) === near(r, b));
  const shownRows = allHeaders ? rows : rows.filter(drawnRow);
  const firstShown = shownRows.length > 0 ? rows.indexOf(shownRows[0]!) : rows.length;
  const pastShown = shownRows.length > 0 ? rows.indexOf(shownRows[shownRows.length - 1]!) + 1 : rows.length;

  // The tab editor's scroll positions every overlay; a press inside it lets go of the chosen lane.
  const selectedLane = o.selectedLane;
  useEffect(() => {
    if (!editor) return;
    const follow = () => {
      place.set(editor.scrollLeft, editor.scrollTop);
      const top = editor.scrollTop;
      setWindowTop((old) => (sameHeaders.current(old, top) ? old : top));
    };
    const press = () => selectedLane.set(null);
    follow();
    editor.addEventListener('scroll', follow, { passive: true });
    editor.addEventListener('pointerdown', press);
    return () => {
      editor.removeEventListener('scroll', follow);
      editor.removeEventListener('pointerdown', press);
    };
  }, [editor, selectedLane, place]);

  // The overlays clip what lies outside them and never scroll on their own: the tab editor's
  // scroll places everything in them. The browser still scrolls a clipping box to bring a
  // focused control into sight (Tab onto a header below the fold), which would leave the headers
  // beside another track's staff; that scroll is handed to the tab editor instead.
  useEffect(() => {
    const root = host.current;
    if (!editor || !root) return;
    const boxes = [...root.querySelectorAll<HTMLElement>(':scope > .track-overlays, :scope > .ruler-locators')];
    const handOver = (e: Event) => {
      const box = e.currentTarget as HTMLElement;
      const top = box.scrollTop;
      const left = box.scrollLeft;
      if (top === 0 && left === 0) return;
      box.scrollTop = 0;
      box.scrollLeft = 0;
      editor.scrollTop += top;
      editor.scrollLeft += left;
    };
    for (const box of boxes) box.addEventListener('scroll', handOver, { passive: true });
    return () => {
      for (const box of boxes) box.removeEventListener('scroll', handOver);
    };
  }, [editor, o.hasLocators, host]);

  // A press or a key in the host ends a scroll at once: a popup it opens is placed on the window,
  // which a layer still moving by a transform would not let it be.
  const settle = () => place.settle();
  useEffect(() => {
    const root = host.current;
    if (!root) return;
    root.addEventListener('pointerdown', settle, true);
    root.addEventListener('keydown', settle, true);
    return () => {
      root.removeEventListener('pointerdown', settle, true);
      root.removeEventListener('keydown', settle, true);
      place.settle();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [host, place]);

  // A skipped run of headers taking the keyboard focus: the editor scrolls to the next (or, from
  // after it, the previous) header in the whole order, which is drawn there and takes the focus.
  const reachHeader = (index: number, e: ReactFocusEvent<HTMLElement>) => {
    const from = e.relatedTarget;
    const backward = from instanceof Node && (e.currentTarget.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const at = e.currentTarget.nextElementSibling === null ? (backward ? rows.length - 1 : index) : backward ? index : 0;
    const row = rows[at];
    if (!editor || !row) return;
    editor.scrollTop = Math.max(0, row.top - RULER_PX);
    place.set(editor.scrollLeft, editor.scrollTop);
    flushSync(() => setWindowTop(editor.scrollTop));
    const id = tabIds[row.track];
    const block = host.current?.querySelector<HTMLElement>(`.track-header-block[data-lane="tab:${id}"]`);
    const stops = [...(block?.querySelectorAll<HTMLElement>('button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]') ?? [])];
    (backward ? stops[stops.length - 1] : stops[0])?.focus();
  };

  return { place, windowTop, viewHeight, shownRows, firstShown, pastShown, reachHeader };
}
