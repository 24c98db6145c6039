// What the overview strip and the time ruler read of the tab editor beside them in the same
// workspace: its scroll area, how far it is scrolled and how wide it shows.

import { useEffect, useState, type RefObject } from 'react';
import { TAB_EDITOR } from '../keys/match';

export interface TabScroll {
  scrollLeft: number;
  /** The scroll area's client width (without a vertical scroll bar). */
  clientWidth: number;
  /** The scroll area's full width. */
  width: number;
}

export function editorOf(anchor: Element | null): HTMLElement | null {
  const workspace = anchor?.closest('.workspace') ?? anchor?.ownerDocument?.body ?? null;
  return (workspace?.querySelector(TAB_EDITOR) as HTMLElement | null) ?? null;
}

function measure(anchor: Element | null): TabScroll {
  const editor = editorOf(anchor);
  if (!editor) return { scrollLeft: 0, clientWidth: 0, width: 0 };
  return { scrollLeft: editor.scrollLeft, clientWidth: editor.clientWidth, width: Math.round(editor.getBoundingClientRect().width) };
}

/** Follows the editor's scrolling (any scroll inside the workspace, captured) and sizes. */
export function useTabScroll(anchor: RefObject<Element | null>): TabScroll {
  const [state, setState] = useState<TabScroll>({ scrollLeft: 0, clientWidth: 0, width: 0 });
  useEffect(() => {
    const el = anchor.current;
    if (!el) return;
    const update = () =>
      setState((old) => {
        const next = measure(el);
        return old.scrollLeft === next.scrollLeft && old.clientWidth === next.clientWidth && old.width === next.width ? old : next;
      });
    update();
    const root = el.closest('.workspace') ?? el.ownerDocument;
    root.addEventListener('scroll', update, { capture: true, passive: true });
    window.addEventListener('resize', update);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(el);
    const editor = editorOf(el);
    if (editor) observer?.observe(editor);
    return () => {
      root.removeEventListener('scroll', update, { capture: true });
      window.removeEventListener('resize', update);
      observer?.disconnect();
    };
  }, [anchor]);
  return state;
}
