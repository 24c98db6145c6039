// The room of the studio layout: its height less the bottom bar's (the pane's largest height
// follows it) and the score's least room, measured on its first lane.

import { useLayoutEffect, useRef, useState } from 'react';
import { SCORE_ROOM, scoreRoomOf, paneMax } from '../studioLayout';

export function useLayoutRoom() {
  // The pane's largest height follows the layout's size.
  const box = useRef<HTMLDivElement | null>(null);
  const bottom = useRef<HTMLDivElement | null>(null);
  const [room, setRoom] = useState(700);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const next = el.clientHeight - (bottom.current?.offsetHeight ?? 0);
      setRoom((r) => (Math.abs(r - next) < 2 ? r : next));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    measure();
    return () => observer.disconnect();
  }, []);
  // The score's least room: measured on its first lane whenever the column or that lane changes
  // size, and when the first lane comes or goes (a song opened, tracks reordered).
  const upper = useRef<HTMLDivElement | null>(null);
  const [scoreRoom, setScoreRoom] = useState(SCORE_ROOM);
  useLayoutEffect(() => {
    const el = upper.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const next = scoreRoomOf(el);
      if (next !== null) setScoreRoom((r) => (Math.abs(r - next) < 2 ? r : next));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    let lane: Element | null = null;
    const follow = () => {
      const now = el.querySelector('.track-header-block');
      if (now === lane) return;
      if (lane) observer.unobserve(lane);
      lane = now;
      if (lane) observer.observe(lane);
    };
    const lanes = typeof MutationObserver === 'undefined' ? null : new MutationObserver(follow);
    lanes?.observe(el, { childList: true, subtree: true });
    follow();
    measure();
    return () => {
      lanes?.disconnect();
      observer.disconnect();
    };
  }, []);
  return { box, bottom, upper, max: paneMax(room, 0, scoreRoom) };
}
