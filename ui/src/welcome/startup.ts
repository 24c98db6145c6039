// Whether a start-up dialog (the set-up wizard, the tour, the welcome, or the guitar set-up or
// customising panel the first-run flow opened) is showing. Dialogs that open by themselves at
// start wait until none is. The main window's studio root starts the flow in its first render,
// so a reading taken once mounted (in an effect) is already the start's.

import { useSyncExternalStore } from 'react';

let showing = false;
const listeners = new Set<() => void>();

export function startupDialogShowing(): boolean {
  return showing;
}

/** Calls the listener whenever that changes; the returned function stops it. */
export function onStartupDialogChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function setStartupDialogShowing(now: boolean): void {
  if (now === showing) return;
  showing = now;
  for (const listener of [...listeners]) listener();
}

/** The same for a component: it renders again when that changes. */
export function useStartupDialogShowing(): boolean {
  return useSyncExternalStore(onStartupDialogChange, startupDialogShowing);
}
