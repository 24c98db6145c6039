// The player's play-along bests as the section strip and the session's slots show them: read
// from local storage and read again whenever a new best is stored.

import { useEffect, useState } from 'react';
import { BEST_EVENT } from './playAlong';

/** A counter that grows on every stored best (the page event `tunvale-play-best`). */
export function useBestsVersion(events: EventTarget | null = typeof window === 'undefined' ? null : window): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    if (!events) return;
    const changed = () => setVersion((v) => v + 1);
    events.addEventListener(BEST_EVENT, changed);
    return () => events.removeEventListener(BEST_EVENT, changed);
  }, [events]);
  return version;
}
