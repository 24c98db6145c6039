import { describe, expect, it } from 'vitest';
import { dialogReducer, NO_DIALOG, type DialogAction, type DialogState } from './dialogs';

const open = (dialog: Exclude<DialogState, { open: null }>): DialogAction => ({ type: 'open', dialog });
const PALETTE: DialogState = { open: 'palette', arg: null };
const OPTIONS: DialogState = { open: 'options', arg: 'keys' };
const TITLE: DialogState = { open: 'song', arg: { kind: 'title' } };
const NEW_SONG: DialogState = { open: 'song', arg: { kind: 'new' } };

describe('the window dialog state', () => {
  const CASES: [string, DialogState, DialogAction, DialogState][] = [
    ['opens a dialog with what it opens on', NO_DIALOG, open({ open: 'helpTopics', arg: 'start' }), { open: 'helpTopics', arg: 'start' }],
    ['opening one closes the one before', PALETTE, open({ open: 'ask', arg: null }), { open: 'ask', arg: null }],
    ['closes the open one by name', OPTIONS, { type: 'close', which: 'options' }, NO_DIALOG],
    ['keeps another open when one already closed closes', OPTIONS, { type: 'close', which: 'palette' }, OPTIONS],
    ['closes whatever is open when no name is given', TITLE, { type: 'close' }, NO_DIALOG],
    ['Escape closes the palette', PALETTE, { type: 'escape' }, NO_DIALOG],
    ['Escape closes Go To Bar', { open: 'goToBar', arg: null }, { type: 'escape' }, NO_DIALOG],
    ['Escape closes the shortcut list', { open: 'shortcuts', arg: null }, { type: 'escape' }, NO_DIALOG],
    ['Escape closes the practice log', { open: 'practiceLog', arg: null }, { type: 'escape' }, NO_DIALOG],
    ['Escape closes a song dialog', TITLE, { type: 'escape' }, NO_DIALOG],
    ['Escape closes Ask when it reaches the window', { open: 'ask', arg: null }, { type: 'escape' }, NO_DIALOG],
    ['Escape leaves Options to its own Escape', OPTIONS, { type: 'escape' }, OPTIONS],
    ['Escape leaves the play-along game open', { open: 'playAlong', arg: null }, { type: 'escape' }, { open: 'playAlong', arg: null }],
    ['another document closes a song dialog', TITLE, { type: 'documentChanged' }, NO_DIALOG],
    ['another document keeps the new-song dialog', NEW_SONG, { type: 'documentChanged' }, NEW_SONG],
    ['another document keeps a dialog that is not a song dialog', OPTIONS, { type: 'documentChanged' }, OPTIONS],
  ];
  it.each(CASES)('%s', (_, before, action, after) => {
    expect(dialogReducer(before, action)).toEqual(after);
  });
});
