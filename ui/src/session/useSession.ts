// The session as the window's store holds it: the store reads it while a view watches it, once
// after each document, so a view never reads it itself.

import { useEffect, useMemo } from 'react';
import { useStore, useWindowStore } from '../document/hooks';
import { readSession, type Session } from './session';

/** The session (null until the store's first read of it is in, or when it could not be read). */
export function useSession(): Session | null {
  const store = useWindowStore();
  useEffect(() => store.watch('session'), [store]);
  const held = useStore((s) => s.session);
  return useMemo(() => readSession(held), [held]);
}
