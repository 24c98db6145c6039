// The tab editor's input as the studio root view runs it: typed keys and text lines become
// edits sent through the document client, movements and pointer presses move the cursor (and
// tell the other windows), the note preview plays after a typed fret, and the structural menu
// actions send what the edit builders make of the cursor and selection.

import type { DocumentClient } from '../document/client';
import type { DocumentView, Song } from '../document/types';
import type { KeyPress } from '../keys/chords';
import type { Movement } from '../keys/table';
import type { PreviewNotes } from '../settings/registry';
import { CHANNEL, send } from '../shell/channel';
import { errorText, type Shell } from '../shell/client';
import { clearTrackEffects, moveNote, repeatClose, repeatOpen, SHIFTS, shift, staffBreak, barLine, type Built } from './builders';
import { clampCursor, selectAllTracks, type Cursor, type CursorAction, type CursorState, type Selection } from './cursor';
import type { Passage } from './geometry';
import { moveCursor } from './movement';
import { previewNotes, typeKey, typeOnTextLine, TypingState } from './typing';

export interface TabInputContext {
  shell: Shell;
  client: Pick<DocumentClient, 'edit' | 'document' | 'busy' | 'changingDocument'>;
  state(): CursorState;
  dispatch(action: CursorAction): void;
  showError(text: string): void;
  preview(): PreviewNotes;
  playing(): boolean;
  /** The view is busy opening, importing or creating a document. */
  busy(): boolean;
  passages(): readonly Passage[];
  /** Repeat Close on a line without a repeat: the window opens the repeat dialog, which asks for the count and sets it. */
  askRepeatCount?(): void;
}

export class TabInput {
  readonly typing = new TypingState();

  constructor(private readonly ctx: TabInputContext) {}

  private song(): Song | null {
    return this.ctx.client.document?.song ?? null;
  }

  private blocked(): boolean {
    return this.ctx.busy() || this.ctx.client.changingDocument;
  }

  /** Tells the other windows where the cursor is. */
  announce(state: CursorState = this.ctx.state()): void {
    send(this.ctx.shell, CHANNEL.cursor, {
      cursor: state.cursor,
      selection: state.selection,
      docId: this.ctx.client.document?.status.docId ?? null,
    });
  }

  /** A cursor moved by the user (keys or pointer). */
  moveTo(cursor: Cursor, extend: boolean): void {
    const song = this.song();
    if (!song) return;
    const c = clampCursor(song, cursor);
    this.ctx.dispatch({ type: 'move', cursor: c, extend });
    this.typing.moved();
    this.announce();
  }

  move(movement: Movement, extend: boolean): void {
    const song = this.song();
    if (!song) return;
    this.moveTo(moveCursor(song, this.ctx.state().cursor, movement, this.ctx.passages()), extend);
  }

  select(selection: Selection | null): void {
    this.ctx.dispatch({ type: 'select', selection });
    this.announce();
  }

  private failed(failure: unknown): void {
    this.typing.forget();
    this.ctx.showError(errorText(failure));
  }

  private playPreview(view: DocumentView, cursor: Cursor): void {
    for (const note of previewNotes(view.song, cursor, this.ctx.preview(), this.ctx.playing())) {
      this.ctx.shell.command('preview_note', note).catch(() => {});
    }
  }

  /** A typing key ("0"–"9", "x", "*", a technique character or "clear"). */
  typeKey(key: string, repeat = false, composing = false): void {
    const song = this.song();
    if (!song || composing || this.blocked()) return;
    const { cursor, selection } = this.ctx.state();
    const result = typeKey(song, cursor, selection, key, this.typing, repeat);
    if (!result) return;
    if ('error' in result) {
      this.ctx.showError(result.error);
      return;
    }
    this.ctx.client.edit(result.edits, result.join).then(
      (view) => {
        if (result.fret) this.playPreview(view, cursor);
      },
      (failure: unknown) => this.failed(failure),
    );
  }

  /** Typing on a text line; true when the press was taken. */
  typeOnTextLine(press: KeyPress, composing = false): boolean {
    const song = this.song();
    if (!song || composing) return false;
    const { cursor, selection } = this.ctx.state();
    const typed = typeOnTextLine(song, cursor, selection, press);
    if (!typed) return false;
    if (this.blocked()) return true;
    this.typing.forget();
    this.ctx.client.edit([typed.edit]).catch((failure: unknown) => this.failed(failure));
    this.ctx.dispatch({ type: 'move', cursor: typed.cursor, extend: false });
    this.announce();
    return true;
  }

  private sendBuilt(built: Built, after?: () => void): void {
    if ('error' in built) {
      this.ctx.showError(built.error);
      return;
    }
    if (built.edits.length === 0) return;
    this.ctx.client.edit(built.edits).then(
      () => after?.(),
      (failure: unknown) => this.failed(failure),
    );
  }

  /** The tab editor's structural menu actions; true when the id is one of them. */
  menuAction(id: string): boolean {
    const song = this.song();
    if (!song) return false;
    const { cursor, selection } = this.ctx.state();
    this.typing.forget();
    switch (id) {
      case 'tab.barLine':
        this.sendBuilt(barLine(song, cursor));
        return true;
      case 'insert.staffBreak':
        this.sendBuilt(staffBreak(song, cursor));
        return true;
      case 'insert.repeatOpen':
        this.sendBuilt(repeatOpen(song, cursor));
        return true;
      case 'insert.repeatClose': {
        const built = repeatClose(song, cursor);
        if (!('needsCount' in built)) this.sendBuilt(built);
        else this.ctx.askRepeatCount?.();
        return true;
      }
      case 'insert.clearTrackEffects':
        this.sendBuilt(clearTrackEffects(song, cursor, selection));
        return true;
      case 'tab.noteUp':
      case 'tab.noteDown': {
        const up = id === 'tab.noteUp';
        this.sendBuilt(moveNote(song, cursor, up), () => {
          const now = this.song();
          if (now) this.moveTo({ ...cursor, g: cursor.g + (up ? 1 : -1) }, false);
        });
        return true;
      }
      case 'tab.selectAllTracks':
        this.select(selectAllTracks(song, this.ctx.state()));
        return true;
    }
    const kind = SHIFTS[id];
    if (kind) {
      this.sendBuilt(shift(song, cursor, kind));
      return true;
    }
    return false;
  }
}
