// What the studio layout is given (StudioLayoutProps) and what its pane hands each face
// (PaneProps), with the labels of the faces.

import type { ReactNode } from 'react';
import type { ArrangementReply } from '../../generated/commands';
import type { DocumentClient } from '../../document/client';
import type { ImportItem } from '../../document/flows';
import type { Shell } from '../../shell/client';
import type { KeyStore } from '../../keys/store';
import type { Layout, LayoutStore } from '../../settings/layout';
import type { SelectedLaneStore } from '../../practice/actions';
import type { FaceProps, StudioLayoutKind } from '../studioLayout';

export const FACE_LABELS = { clip: 'Clip', devices: 'Track devices', mixer: 'Mixer', routing: 'Routing' } as const;

export interface StudioLayoutProps {
  kind: StudioLayoutKind;
  shell: Shell;
  client: DocumentClient;
  layoutStore: LayoutStore;
  layout: Layout;
  hasSong: boolean;
  /** The cursor's tab track (from 0). */
  track: number;
  /** This layout is the one of its window that answers requests (the Studio shows). */
  active: boolean;
  score: ReactNode;
  footer: ReactNode;
  keys?: KeyStore;
  showError(text: string): void;
  /** Replaces the document (with the unsaved-changes question) by an import. */
  importPath(command: ImportItem['command'], path: string): void;
  showScoreWindow?: () => void;
  dock?: () => void;
  /** The row selected in the arrangement, for what the browser puts on it. */
  selectedLane?: SelectedLaneStore;
  /** Opens a song (with the unsaved-changes question). */
  openSong?: (path: string) => void;
  /** Opens the plug-in browser window. */
  popOutPlugins?: () => void;
  /** The Clip face, given the pane's services (FaceProps). */
  clipFace?: (pane: PaneProps) => ReactNode;
  /** The Devices face (of the selected arrangement row, else of the tab track), given the pane's services. */
  devicesFace?: (pane: PaneProps) => ReactNode;
  /** The Mixer face, given the pane's services. */
  mixerFace?: (pane: PaneProps) => ReactNode;
  /** The Routing face, given the pane's services. */
  routingFace?: (pane: PaneProps) => ReactNode;
  /** The arrangement from the mirror, for the selected row. */
  arrangement?: ArrangementReply | null;
  /** The plug-in packs dialog, shown while a face asked for it. */
  packsDialog?: (close: () => void) => ReactNode;
  /** Opens the plug-in packs dialog each time it changes (counts up from 0: the menu and the start's offer ask for it). */
  packsAsked?: number;
  /** Told when one of the layout's dialogs opens or closes (the frame treats it as a modal). */
  modalChanged?(open: boolean): void;
  /** The recording panels at the top of the score column. */
  recording?: ReactNode;
  /** MIDI step entry, under the bottom bar. */
  stepEntry?: ReactNode;
}

/** The pane's services, with the names the first faces took them by. */
export interface PaneProps extends FaceProps {
  /** A change runs or a plug-in is being inserted. */
  busy: boolean;
  /** Opens one of the layout's two dialogs: the plug-in packs, or sampling for the tab track. */
  openDialog(which: 'packs' | 'sampling'): void;
}
