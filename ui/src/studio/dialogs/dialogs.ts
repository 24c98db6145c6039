// The dialogs the studio window opens over its workspace: one open at a time, with what it was
// opened on. Opening one closes the one before; Escape closes those that have no Escape of their
// own; another document closes a song dialog opened on the last one.

import { useReducer } from 'react';
import type { OptionsTab } from '../../options/OptionsDialog';
import type { SongDialog } from '../../song/host';

/** Each dialog and what it opens on. */
export interface DialogArgs {
  goToBar: null;
  shortcuts: null;
  palette: null;
  options: OptionsTab;
  updates: null;
  shareLive: null;
  exportAudio: null;
  audioPrefs: null;
  footController: null;
  training: null;
  helpTopics: string;
  ask: null;
  credits: null;
  about: null;
  addins: null;
  song: SongDialog;
  practiceLog: null;
  playAlong: null;
  soundPack: null;
  workspaceName: 'saveAs' | 'rename';
}

export type DialogId = keyof DialogArgs;

export type DialogState = { [K in DialogId]: { open: K; arg: DialogArgs[K] } }[DialogId] | { open: null; arg: null };

export type DialogAction =
  | { type: 'open'; dialog: Exclude<DialogState, { open: null }> }
  | { type: 'close'; which?: DialogId }
  | { type: 'escape' }
  | { type: 'documentChanged' };

export const NO_DIALOG: DialogState = { open: null, arg: null };

/**
 * The dialogs Escape closes from the key routing (the others close themselves on it). Ask closes
 * itself on Escape from inside it; one pressed before the focus has reached it (just opened from
 * the destination bar) reaches the window and closes it here.
 */
const ESCAPE_CLOSES: ReadonlySet<DialogId> = new Set(['goToBar', 'shortcuts', 'palette', 'practiceLog', 'song', 'ask']);

export function dialogReducer(state: DialogState, action: DialogAction): DialogState {
  switch (action.type) {
    case 'open':
      return action.dialog;
    case 'close':
      return action.which === undefined || state.open === action.which ? NO_DIALOG : state;
    case 'escape':
      return state.open !== null && ESCAPE_CLOSES.has(state.open) ? NO_DIALOG : state;
    case 'documentChanged':
      // A song dialog belongs to the song it was opened on; the new-song dialog makes one.
      return state.open === 'song' && state.arg.kind !== 'new' ? NO_DIALOG : state;
  }
}

/** The argument of a dialog while it is the open one, else null. */
export function argOf<K extends DialogId>(state: DialogState, which: K): DialogArgs[K] | null {
  return state.open === which ? (state.arg as DialogArgs[K]) : null;
}

export function useDialogs() {
  const [state, dispatch] = useReducer(dialogReducer, NO_DIALOG);
  const openDialog = <K extends DialogId>(open: K, ...arg: DialogArgs[K] extends null ? [] : [DialogArgs[K]]) =>
    dispatch({ type: 'open', dialog: { open, arg: (arg[0] ?? null) as never } as Exclude<DialogState, { open: null }> });
  const close = (which?: DialogId) => dispatch({ type: 'close', which });
  const is = (which: DialogId) => state.open === which;
  return { state, dispatch, openDialog, close, is };
}

export type Dialogs = ReturnType<typeof useDialogs>;
