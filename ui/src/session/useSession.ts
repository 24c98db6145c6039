// The session as the window's store holds it: the store reads it while a view watches it, once
// after each document, so a view never reads it itself.

import { useMemo } from 'react';
import { useSessionReply } from '../document/hooks';
import type { SessionView } from '../generated/commands';
import { readSession, type Session } from './session';

// The last reply read and what it read as: the views showing it share one session, and a new
// reply keeps the objects of what it left as it was (see readSession).
let last: { reply: SessionView; session: Session } | null = null;

function sessionOf(reply: SessionView): Session {
  if (last?.reply === reply) return last.session;
  const session = readSession(reply, last?.session ?? null);
  last = { reply, session };
  return session;
}

/**
 * The session (null until the store's first read of it is in, or when it could not be read or
 * was not of its declared type: the launcher then keeps showing that it is loading).
 */
export function useSession(): Session | null {
  const held = useSessionReply();
  return useMemo(() => (held === null ? null : sessionOf(held)), [held]);
}
