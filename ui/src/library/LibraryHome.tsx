// The Library destination's home: Your Library, the TabArea collection and the Hub catalog.

import { CatalogView } from '../hub/catalog';
import type { Shell } from '../shell/client';
import { TabAreaPanel } from './TabAreaPanel';
import { YourLibrary } from './YourLibrary';

export function LibraryHome(props: { shell: Shell }) {
  return (
    <div className="library-home">
      <YourLibrary shell={props.shell} />
      <TabAreaPanel shell={props.shell} />
      <section className="hub-catalog" aria-label="Hub catalog">
        <CatalogView shell={props.shell} />
      </section>
    </div>
  );
}
