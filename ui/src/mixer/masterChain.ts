// What the master effects panel and its preset boxes share: the master chain as the panel's
// records, the one lock over their operations, and the event that the preset library changed.

import type { ArrangementReply, EffectSpec } from '../generated/commands';

export const PRESET_LIBRARY_CHANGED = 'tunvale-preset-library-changed';

/** The master chain of the store's arrangement, as the panel's records (copies: the panel patches them). */
export function masterEffectsOf(arrangement: ArrangementReply): EffectSpec[] {
  return (arrangement.master?.effects ?? []).map((e) => ({ ...e }));
}

/** One operation of the panel at a time; the others are refused with their sentence. */
export class PanelLock {
  running = false;
}
