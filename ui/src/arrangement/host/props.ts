// What the window hands the track host.

import type { ReactNode } from 'react';
import type { AutomationRecorder } from '../../automation/recorder';
import type { Song } from '../../document/types';
import type { AutomationViewState } from '../../mirror/automationView';
import type { ArrangementMirror, MirrorState } from '../../mirror/mirror';
import type { SelectedLaneStore } from '../../practice/actions';
import type { LayoutStore } from '../../settings/layout';
import type { Shell } from '../../shell/client';
import type { Row } from '../../tab/geometry';
import type { Section } from '../../transport/controls';
import type { TransportStore } from '../../transport/store';
import type { LaneSizes } from '../laneSizes';
import type { OpsClient } from '../ops';
import type { ArrangementStore } from '../store';
import type { HostInputs } from './geometry';

export interface TrackHostProps {
  song: Song;
  path: string | null;
  client: OpsClient & { busy?: boolean };
  shell: Shell;
  onError(text: string): void;
  zoom: number;
  mirror: ArrangementMirror;
  mirrorState: MirrorState;
  layoutStore: LayoutStore;
  /** The tab editor covers the window. */
  covers: boolean;
  sections: readonly Section[];
  onGoTo(position: number): void;
  /** The playhead in seconds, or null. */
  playhead(): number | null;
  selectedLane: SelectedLaneStore;
  store: ArrangementStore;
  sizes: LaneSizes;
  /** The tab layout's rows, as the tab editor last laid them out. */
  rows: readonly Row[];
  editor: HTMLDivElement | null;
  onInputs(inputs: HostInputs): void;
  /** The rows' automation lanes and modes; none leaves them out. */
  automation?: { view: AutomationViewState; recorder: AutomationRecorder };
  /** Opens an audio or MIDI track (and a clip of it) in the clip detail panel. */
  openDetail?(kind: 'audio' | 'midi', track: string, clip: string | null, tool?: 'import' | 'bounce' | 'tab' | 'remove' | 'newClip'): void;
  /** The window's transport: the header meters and the recording lock follow it. */
  transport?: TransportStore | null;
  children: ReactNode;
}
