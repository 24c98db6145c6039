// Why one of the window's catalogues could not be read, for views that show the reason and offer
// to read it again. The value itself comes from useCatalogue; this shares the store's one read.

import { useEffect, useState } from 'react';
import { useWindowStore } from '../document/hooks';
import type { Catalogue } from '../document/store';
import { errorText } from '../shell/client';

/**
 * The failure's text, or "" while the catalogue is read or once it was. A change of `attempt`
 * asks again (a read that failed is not kept by the store, so that asks the back end once more).
 */
export function useCatalogueFailure(name: Catalogue, attempt = 0): string {
  const store = useWindowStore();
  const [failure, setFailure] = useState('');
  useEffect(() => {
    setFailure('');
    store.catalogue(name).then(
      () => setFailure(''),
      (f: unknown) => setFailure(errorText(f)),
    );
  }, [store, name, attempt]);
  return failure;
}
