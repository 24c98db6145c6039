// The clip tools' props and the form open below their row.

import type { Song } from '../document/types';
import type { KeyEstimate, TempoEstimate } from '../generated/commands';
import type { ArrangementStore } from '../arrangement/store';
import type { Shell } from '../shell/client';
import type { ToolsClient } from './toolsClient';
import type { ClipTool } from './target';

export interface ClipToolsProps {
  song: Song;
  shell: Pick<Shell, 'command' | 'on' | 'openDialog'>;
  client: ToolsClient;
  kind: 'audio' | 'midi' | 'tab';
  /** The audio or MIDI track id, or the tab track's id. */
  track: string;
  /** The tab track's index (tab tools). */
  tabIndex?: number;
  clip: string | null;
  tool: ClipTool;
  /** The playhead in song seconds, or null. */
  playhead: number | null;
  store: Pick<ArrangementStore, 'get' | 'update'>;
  done(): void;
  undoKey?: string;
}

export type Form =
  | { tool: '' }
  | { tool: 'chords' }
  | { tool: 'transpose'; semitones: string }
  | { tool: 'tempo'; running: boolean; detection: TempoEstimate | null; bpm: string; firstBeat: string }
  | { tool: 'key'; running: boolean; detection: KeyEstimate | null }
  | { tool: 'comp'; take: string; from: string; to: string }
  | { tool: 'tab'; target: number; range: 'selection' | 'all'; grid: 1 | 2; keep: boolean }
  | { tool: 'bounce'; mute: boolean; progress: number | null }
  | { tool: 'remove' };

/** The form of one tool. */
export type FormOf<T extends Form['tool']> = Extract<Form, { tool: T }>;
