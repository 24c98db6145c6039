// The session as the window's store holds it: the store reads it while a view watches it, once
// after each document, so a view never reads it itself.

import { useMemo } from 'react';
import { useSessionReply } from '../document/hooks';
import { readSession, type Session } from './session';

/**
 * The session (null until the store's first read of it is in, or when it could not be read or
 * was not of its declared type: the launcher then keeps showing that it is loading).
 */
export function useSession(): Session | null {
  const held = useSessionReply();
  return useMemo(() => (held === null ? null : readSession(held)), [held]);
}
