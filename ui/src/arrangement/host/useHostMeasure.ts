// The track host measures its lane groups (and the headers' least heights) after every render and
// whenever one resizes, and hands what changed to the tab layout, which leaves that much room.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { Lane } from '../../mirror/lanes';
import { THEME_EVENT } from '../../tab/frames';
import type { LaneSizes } from '../laneSizes';
import { gapList, headerNeed, sameInputs, type HostInputs } from './geometry';

export function useHostMeasure(o: { host: RefObject<HTMLDivElement | null>; groups: readonly (readonly Lane[])[]; tabIds: readonly string[]; sizes: LaneSizes; showBuses: boolean; onInputs(inputs: HostInputs): void }) {
  const groupEls = useRef<Array<HTMLDivElement | null>>([]);
  const lastInputs = useRef<HostInputs | null>(null);
  const needs = useRef(new Map<string, number>());
  const { host, groups, tabIds, sizes } = o;

  const measure = () => {
    const heights = groups.map((_, g) => groupEls.current[g]?.getBoundingClientRect().height ?? 0);
    const next: HostInputs = { folded: tabIds.map((id) => sizes.folded(id)), extra: tabIds.map((id) => sizes.extra(id)), extraBelow: gapList(heights) };
    const drawnIds = new Set([...(host.current?.querySelectorAll<HTMLElement>('.track-header-block') ?? [])].map((b) => b.getAttribute('data-lane')));
    for (const id of tabIds) if (drawnIds.has(`tab:${id}`)) needs.current.set(id, headerNeed(host.current, id));
    const headerNeeds = tabIds.map((id) => needs.current.get(id) ?? 0);
    if (headerNeeds.some((h) => h > 0)) next.headerHeights = headerNeeds;
    if (sameInputs(lastInputs.current, next)) return;
    lastInputs.current = next;
    o.onInputs(next);
    window.dispatchEvent(new Event(THEME_EVENT));
  };
  const measureRef = useRef(measure);
  measureRef.current = measure;
  useLayoutEffect(() => measureRef.current());
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measureRef.current());
    for (const el of groupEls.current) if (el) observer.observe(el);
    return () => observer.disconnect();
  }, [groups, o.showBuses]);
  const onInputs = o.onInputs;
  useEffect(
    () => () => {
      if (lastInputs.current && lastInputs.current.extraBelow.length > 0) {
        onInputs({ folded: [], extra: [], extraBelow: [] });
        window.dispatchEvent(new Event(THEME_EVENT));
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  return groupEls;
}
