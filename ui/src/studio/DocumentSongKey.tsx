// The song key indicator of the window's document, following the document's status from the
// store, so that the control bar holding it need not render again for each new revision.

import { useStore } from '../document/hooks';
import type { Shell } from '../shell/client';
import { SongKey } from './exports';

export function DocumentSongKey(props: { shell: Pick<Shell, 'command'> }) {
  const status = useStore((s) => s.doc?.status ?? null);
  if (!status) return null;
  return <SongKey key={status.docId} shell={props.shell} path={status.path} docId={status.docId} revision={status.revision} />;
}
