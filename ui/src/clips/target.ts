// The clip detail target: what the Clip face of the detail pane shows. Opening a clip gives it a
// fresh sequence number (a counter that only grows), so opening the same clip again restarts its
// tools; every opening shows the Clip face.

import type { SelectedLaneStore } from '../practice/actions';
import type { Layout } from '../settings/layout';

/** The tools the detail target may start the clip tools with. */
export type ClipTool = '' | 'chords' | 'transpose' | 'tempo' | 'key' | 'comp' | 'tab' | 'bounce' | 'remove' | 'import' | 'newClip';

export type ClipTarget =
  | { kind: 'audio' | 'midi'; track: string; clip: string | null; tool?: ClipTool; seq: number }
  | { kind: 'slot'; track: string; row: number }
  | { kind: 'tab'; index: number };

/** What callers open: audio and MIDI targets get their sequence number here. */
export type TargetRequest =
  | { kind: 'audio' | 'midi'; track: string; clip: string | null; tool?: ClipTool }
  | { kind: 'slot'; track: string; row: number }
  | { kind: 'tab'; index: number };

export interface TargetLayout {
  change(patch: Partial<Layout>): void;
}

export class ClipTargetStore {
  private value: ClipTarget | null = null;
  private seq = 0;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly lane: Pick<SelectedLaneStore, 'set'>,
    private readonly layout: TargetLayout,
  ) {}

  snapshot(): ClipTarget | null {
    return this.value;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  open(request: TargetRequest): ClipTarget {
    let next: ClipTarget;
    if (request.kind === 'slot') {
      next = { kind: 'slot', track: request.track, row: request.row };
    } else if (request.kind === 'tab') {
      next = { kind: 'tab', index: request.index };
      this.lane.set(null);
    } else {
      next = { kind: request.kind, track: request.track, clip: request.clip, tool: request.tool, seq: ++this.seq };
      this.lane.set({ kind: request.kind, id: request.track });
    }
    this.value = next;
    this.layout.change({ detail: true, detailTab: 'clip' });
    this.fire();
    return next;
  }

  clear(): void {
    if (this.value === null) return;
    this.value = null;
    this.fire();
  }

  private fire(): void {
    for (const l of [...this.listeners]) l();
  }
}

export const STEP_ENTRY_SHOW_EVENT = 'tunvale-step-entry-show';

/**
 * Opens MIDI step entry: a slot target is cleared, a selected lane that is not a MIDI lane too,
 * the Clip face shows over the arrangement and the step-entry panel is asked to open.
 */
export function openStepEntry(target: ClipTargetStore, lane: Pick<SelectedLaneStore, 'get' | 'set'>, layout: TargetLayout, events: EventTarget = window): void {
  if (target.snapshot()?.kind === 'slot') target.clear();
  if (lane.get()?.kind !== 'midi') lane.set(null);
  layout.change({ detail: true, detailTab: 'clip', tabEditor: false });
  events.dispatchEvent(new Event(STEP_ENTRY_SHOW_EVENT));
}
