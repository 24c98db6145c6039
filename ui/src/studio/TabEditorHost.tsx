// The tab editor as a window shows it: drawn again as the playhead moves, at the window's cursor
// and selection, moving the cursor through the window's input. The score and the Clip view's copy
// both use it, each with its own extras.

import type { Cursor, Selection } from '../tab/cursor';
import { TabEditor, type TabEditorProps } from '../tab/TabEditor';
import { FollowPlayhead } from '../transport/FollowPlayhead';
import type { TransportStore } from '../transport/store';

export interface TabEditorHostProps extends Omit<TabEditorProps, 'playhead' | 'cursor' | 'selection' | 'onCursor'> {
  transport: TransportStore;
  cursorState: { cursor: Cursor; selection: Selection | null };
  input: { moveTo(cursor: Cursor, extend: boolean): void };
}

export function TabEditorHost({ transport, cursorState, input, ...editor }: TabEditorHostProps) {
  return (
    <FollowPlayhead transport={transport}>
      {(playhead) => <TabEditor {...editor} cursor={cursorState.cursor} selection={cursorState.selection} playhead={playhead} onCursor={(cursor, extend) => input.moveTo(cursor, extend)} />}
    </FollowPlayhead>
  );
}
