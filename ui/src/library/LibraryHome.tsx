// The Library destination's home: Your Library, the TabArea collection, and the frame the Hub
// catalog fills.

import type { Shell } from '../shell/client';
import { TabAreaPanel } from './TabAreaPanel';
import { YourLibrary } from './YourLibrary';

export function LibraryHome(props: { shell: Shell }) {
  return (
    <div className="library-home">
      <YourLibrary shell={props.shell} />
      <TabAreaPanel shell={props.shell} />
      <section className="hub-catalog" aria-label="Hub catalog" />
    </div>
  );
}
