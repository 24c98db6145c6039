import { useEffect, type RefObject } from 'react';

/** While `active`, a pointer press outside `box` or Escape anywhere calls `close` (a menu or a
 * popover that goes away when the user turns to something else). */
export function useDismiss(active: boolean, box: RefObject<Element | null>, close: () => void): void {
  useEffect(() => {
    if (!active) return;
    const away = (e: Event) => {
      if (!box.current?.contains(e.target as Node)) close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    document.addEventListener('pointerdown', away, true);
    document.addEventListener('keydown', key, true);
    return () => {
      document.removeEventListener('pointerdown', away, true);
      document.removeEventListener('keydown', key, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);
}
