// Draws what follows the playhead again as it moves, without drawing the window around it again:
// the window renders when its own state changes, this part with every move of the playhead.

import type { ReactNode } from 'react';
import { usePlayhead, type TransportStore } from './store';

export function FollowPlayhead(props: { transport: TransportStore; children: (playhead: number | null) => ReactNode }) {
  const playhead = usePlayhead(props.transport);
  return <>{props.children(playhead)}</>;
}
