// Views under test that read the window's store (its catalogues, useCommand, useAction) get one
// over the test's shell, as the studio window gives them.

import type { ReactNode } from 'react';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import type { Shell } from '../shell/client';

/** A window store over the shell that fires no page events. */
export function testStore(shell: Shell): WindowStore {
  return new WindowStore(shell, { events: null });
}

/** The node under a store: the one given, or a new one over the shell. */
export function inStore(node: ReactNode, of: WindowStore | Shell): ReactNode {
  const store = of instanceof WindowStore ? of : testStore(of);
  return <StoreProvider store={store}>{node}</StoreProvider>;
}
