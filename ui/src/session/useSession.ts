// The session as the window's store holds it: the store reads it while a view watches it, once
// after each document, so a view never reads it itself.

import { useMemo } from 'react';
import { useSessionReply } from '../document/hooks';
import { readReply } from '../generated/commands';
import { ReplyMismatch } from '../wire/shapes';
import { readSession, type Session } from './session';

/**
 * The session (null until the store's first read of it is in, or when it could not be read). The
 * store holds the reply as a plain record; it is taken as its declared type here, and a reply
 * that is not one leaves the launcher empty as a failed read does.
 */
export function useSession(): Session | null {
  const held = useSessionReply();
  return useMemo(() => {
    if (held === null) return null;
    try {
      return readSession(readReply('get_session', held));
    } catch (failure) {
      if (failure instanceof ReplyMismatch) return null;
      throw failure;
    }
  }, [held]);
}
