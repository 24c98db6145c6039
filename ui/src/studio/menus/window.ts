// What the menus, the command runner, the palette and the key routing read of a studio window:
// its objects and the state its root holds, as they are in the render that builds them.

import type { Dispatch, MutableRefObject, SetStateAction } from 'react';
import type { SongSection } from '../../arrangement/SectionStrip';
import type { DocumentView, Song } from '../../document/types';
import type { MenuTitle } from '../../keys/route';
import type { KeyStore } from '../../keys/store';
import type { Bars, Layout } from '../../settings/layout';
import type { Diagnostics } from '../../support/notices';
import type { CursorState } from '../../tab/cursor';
import type { TabViewSnapshot } from '../../tab/viewState';
import type { Dialogs } from '../dialogs/dialogs';
import type { Practice } from '../practice/usePractice';
import type { WindowObjects } from '../root/useWindowObjects';
import type { NoticeKind } from '../../shell/notices';

export interface StudioWindow {
  objects: WindowObjects;
  active: boolean;
  activeRef: MutableRefObject<boolean>;
  song: Song | null;
  songRef: MutableRefObject<Song | null>;
  doc: DocumentView | null;
  cursorState: CursorState;
  layout: Layout;
  bars: Bars;
  view: TabViewSnapshot;
  keys: KeyStore;
  busyFlag: boolean;
  recent: string[];
  customising: boolean;
  diagnostics: Diagnostics;
  dialogs: Dialogs;
  practice: Practice;
  sections: SongSection[];
  openMenu: MenuTitle | null;
  setOpenMenu: Dispatch<SetStateAction<MenuTitle | null>>;
  /** Whether a dialog of the window, or of one of its views, is open. */
  anyDialogOpen(): boolean;
  /** The tab editor's scrolling element. */
  editor: MutableRefObject<HTMLDivElement | null>;
  toggleCustomise(): void;
  setCustomise(on: boolean): void;
  /** Shows a text in the error notice; with a kind, it goes once what it reports ends. */
  setError(text: string, kind?: NoticeKind): void;
  /** Ends the error notice of that kind, if it is the one shown. */
  endNotice(kind: NoticeKind): void;
  setPacksAsked: Dispatch<SetStateAction<number>>;
  setSectionAsk: Dispatch<SetStateAction<number>>;
}
