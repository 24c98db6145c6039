// What the launcher's controller hands its columns and slots.

import type { Best } from '../practice/playAlong';
import type { ArgsOf, CommandName } from '../generated/commands';

/** A slot by its column and row. */
export interface Choice {
  track: number;
  row: number;
}

/** What a slot does, through the view's latest handlers: the object itself never changes, so a snapshot re-renders only the slots whose state moved. */
export interface SlotActions {
  choose(track: number, row: number): void;
  launch(track: string, row: number, down: boolean): void;
  direct<K extends CommandName>(name: K, ...args: ArgsOf<K>): void;
  setDrop(at: Choice | null): void;
  move(track: number, from: { track: string; row: number }, row: number): void;
  importAt(track: number, row: number, path?: string): void;
  carryRelease(track: number, row: number): void;
  addScene(): void;
  dragged: { current: { track: string; row: number } | null };
}

/** A tab column's best play-along results per section name. */
export type SectionBests = { track: string; scores: ReadonlyMap<string, Best> };
