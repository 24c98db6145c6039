// The document client: each studio window's copy of the open document and the only road by which
// views change it. Every operation runs through one queue, in the order asked; a failed operation
// does not stop the queue. Edits are refused while a document is being opened or closed, the user
// is asked before a changed document is replaced or left, and refetches after `document-changed`
// coalesce into at most one queued `current_document`; an announcement of the change whose reply
// the client is waiting for, or already holds, fetches nothing. Replies are read against the copy
// before (viewReader.ts): a track whose text did not change keeps its object.

import type { Shell } from '../shell/client';
import { readAroundView, type Args, type ArgsOf, type CommandName, type DocStatus, type EditOperation, type PartRevisions, type Reply } from '../generated/commands';
import { isAt, isDocumentView, type DocumentMark, type DocumentStatus, type DocumentView } from './types';
import { ViewReader } from './viewReader';

export const CLIENT_REFUSALS = {
  changingEdit: 'Finish opening or closing the document before editing.',
  noDocument: 'Open or create a song first.',
  changingSave: 'Finish opening or closing the document before saving.',
  badName: 'Choose a filename ending in .tnv to keep the project, or .kve for tablature only.',
  clipboard: (n: number, m: number) =>
    `The clipboard contains ${n} tracks, but only ${m} fit here. Choose an earlier destination track to paste the complete selection.`,
  noView: 'The reply held no document.',
  noStatus: 'Document unavailable',
};

export const LEAVE_QUESTION = {
  message: 'Save your changes before continuing?',
  title: 'Unsaved changes',
  save: 'Save',
  discard: 'Discard',
  cancel: 'Cancel',
};

export const TABLATURE_ONLY_QUESTION = {
  message:
    'This .kve file will not preserve per-note velocities or Tunvale project settings, including track names, sounds, effects and automation. Save as .tnv to keep them. Continue saving this .kve file?',
  title: 'Save tablature only?',
  ok: 'Save .kve',
  cancel: 'Cancel',
};

export const PROJECT_FILTER = { name: 'Tunvale project', extensions: ['tnv'] };
export const SONG_FILTER = { name: 'Kelvane song', extensions: ['kve'] };

/**
 * A back-end command with the arguments its declaration gives (src/generated/commands.ts); they
 * may be left out when the command requires none. Without a name it is any declared command's.
 */
export type Operation<K extends CommandName = CommandName> = K extends CommandName
  ? {} extends Args[K]
    ? { name: K; args?: Args[K] }
    : { name: K; args: Args[K] }
  : never;

/** What runs operations as the document client does: each command's arguments and reply as declared. */
export interface OperationClient {
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]>;
}

/** The operation of a command named by a value: its arguments typed by the name's declaration. */
export function operation<K extends CommandName>(name: K, ...args: ArgsOf<K>): Operation<K> {
  return (args.length === 0 ? { name } : { name, args: args[0] }) as Operation<K>;
}

/** The page's status from the declared one: a status without a path has the path null. */
function pageStatus(status: DocStatus): DocumentStatus {
  return { ...status, path: status.path ?? null };
}

export interface DocumentClientOptions {
  /** Called after every accepted document; new means another document than before. */
  onChange?: (view: DocumentView, isNew: boolean) => void;
  /** The options' default folder for Save As, or null. */
  defaultFolder?: () => string | null;
}

const PROJECT_PATH = /\.(tnv|ortle)$/i;
const SAVABLE_NAME = /\.(tnv|ortle|kve)$/i;
const SONG_EXTENSION = /\.(kve|tnv|ortle)$/i;

/** The name Save As suggests: the file's name without its extension (else "Untitled") and ".tnv" or ".kve". */
export function suggestedName(path: string | null, project: boolean): string {
  const last = (path ?? '').split('/').pop() ?? '';
  const stem = last.replace(SONG_EXTENSION, '');
  return `${stem === '' ? 'Untitled' : stem}${project ? '.tnv' : '.kve'}`;
}

/** A name placed in a folder: the folder without trailing separators, "/", the name. */
export function inFolder(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, '')}/${name}`;
}

/** The document a reply carries: the reply itself, or its `update` field. */
export function viewOf(reply: unknown): DocumentView | null {
  if (isDocumentView(reply)) return reply;
  if (reply !== null && typeof reply === 'object' && isDocumentView((reply as Record<string, unknown>).update)) {
    return (reply as { update: DocumentView }).update;
  }
  return null;
}

export class DocumentClient {
  private doc: DocumentView | null = null;
  private tail: Promise<void> = Promise.resolve();
  private pending = 0;
  private transitions = 0;
  private joinable = false;
  private announced: DocumentMark | null = null;
  private syncing: Promise<boolean> | null = null;
  private listeners = new Set<() => void>();
  private versionCount = 0;
  private readonly reader = new ViewReader();
  /** The part revisions the held document's reply carried; null when it carried none or was a status. */
  private heldParts: PartRevisions | null = null;
  private heldFromStatus = false;
  private heldCommand: CommandName | null = null;
  onChange: ((view: DocumentView, isNew: boolean) => void) | null;
  defaultFolder: () => string | null;

  constructor(
    private readonly shell: Shell,
    options: DocumentClientOptions = {},
  ) {
    this.onChange = options.onChange ?? null;
    this.defaultFolder = options.defaultFolder ?? (() => null);
  }

  /** The current copy, or null before a document was loaded. */
  get document(): DocumentView | null {
    return this.doc;
  }

  /** Operations are queued or running. */
  get busy(): boolean {
    return this.pending > 0;
  }

  /** A document replacement (open, create, import) or the exit is queued or running. */
  get changingDocument(): boolean {
    return this.transitions > 0;
  }

  /** The last operation was a tab edit that a following typed edit may join. */
  get canJoinEdit(): boolean {
    return this.joinable;
  }

  /** Rises with every change of the document or of busy and changing. */
  get version(): number {
    return this.versionCount;
  }

  /**
   * The revisions of the project, the arrangement and the session the held document's reply
   * carried (null when it carried none, or the document was last paired with a status): a part
   * whose revision moved since it was read (project_settings, get_arrangement, get_session) is
   * to be read again.
   */
  partRevisions(): PartRevisions | null {
    return this.heldParts;
  }

  /**
   * The held document was last paired with a status read alone (after a write with no reply, a
   * save): no reply told its part revisions, and `document_parts` reads them.
   */
  get pairedWithStatus(): boolean {
    return this.heldFromStatus;
  }

  /** The command whose reply the held document is (current_document for a refetch, document_status for a status), or null before one. */
  get heldFrom(): CommandName | null {
    return this.heldCommand;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Mutations -----------------------------------------------------------------------------

  /**
   * Runs a command with its declared arguments whose reply (or its `update`) is the document;
   * resolves with the whole reply as its declared type. The view reader reads the document in it
   * (unchanged tracks keep their objects) and the rest is checked against the declaration; a
   * document the reply carries is taken even when the rest is not of its type (a ReplyMismatch
   * then rejects): the back end has changed it either way.
   */
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]> {
    return this.mutation(async () => {
      this.joinable = false;
      const { name, args } = operation as { name: K; args?: Args[K] };
      const reply = await this.shell.commandReading(name, args ?? ({} as Args[K]), this.reader);
      const view = viewOf(reply);
      if (view) this.acceptMutation(view, name);
      return readAroundView(name, reply);
    });
  }

  /**
   * Runs a command that changes the project around the song and replies with nothing (an effect
   * parameter, a view setting), then reads the back end's status once in the same turn of the
   * queue so that the copy takes the new stamp (a status that cannot be read rejects with
   * "Document unavailable"). Without a document only the command runs.
   */
  run<K extends CommandName>(operation: Operation<K>): Promise<void> {
    if (this.changingDocument) return Promise.reject(new Error(CLIENT_REFUSALS.changingEdit));
    return this.enqueue(async () => {
      const { name, args } = operation as { name: K; args?: Args[K] };
      await this.shell.command(name, ...([args ?? {}] as ArgsOf<K>));
      if (this.doc === null) return;
      this.joinable = false;
      try {
        await this.takeStatus();
      } catch {
        throw new Error(CLIENT_REFUSALS.noStatus);
      }
    });
  }

  /** Sends edits as one undo step; with join, they join the previous step when it was a tab edit. */
  edit(edits: readonly EditOperation[], join = false): Promise<DocumentView> {
    return this.mutation(async () => {
      const merge = join && this.joinable;
      this.joinable = false;
      const view = await this.expectView(this.shell.commandReading('edit', { edits: [...edits], merge }, this.reader));
      const isNew = this.acceptMutation(view, 'edit');
      this.joinable = !isNew;
      return view;
    });
  }

  undo(): Promise<DocumentView> {
    return this.simple('undo', {});
  }

  redo(): Promise<DocumentView> {
    return this.simple('redo', {});
  }

  copy(tracks: readonly number[], from: number, to: number, cut = false): Promise<DocumentView> {
    return this.simple('copy', { tracks: [...tracks], from, to, cut });
  }

  copyPlain(tracks: readonly number[], from: number, to: number, cut = false): Promise<DocumentView> {
    return this.simple('copy_plain', { tracks: [...tracks], from, to, cut });
  }

  paste(track: number, at: number): Promise<DocumentView> {
    return this.simple('paste', { track, at });
  }

  /** Pastes at a plain position; refused when the clipboard holds more tracks than fit from the track on. */
  pastePlain(track: number, at: number): Promise<DocumentView> {
    return this.mutation(async () => {
      this.joinable = false;
      const doc = this.doc!;
      const n = doc.status.clipboardTracks;
      const m = doc.song.tracks.length - track;
      if (n > m) throw new Error(CLIENT_REFUSALS.clipboard(n, m));
      const view = await this.expectView(this.shell.commandReading('paste_plain', { track, at }, this.reader));
      this.acceptMutation(view, 'paste_plain');
      return view;
    });
  }

  // Replacements --------------------------------------------------------------------------

  /** Opens a song or project file in place of the open document; true when it was replaced. */
  open(path: string): Promise<boolean> {
    return this.replacement({ name: 'open_document', args: { path } });
  }

  /** Runs a command whose reply replaces the open document (an import); true when it was replaced. */
  replace<K extends CommandName>(operation: Operation<K>): Promise<boolean> {
    return this.replacement(operation);
  }

  /** A new song in place of the open document; true when it was replaced. */
  create(bars: number | null, spaces: number | null): Promise<boolean> {
    return this.replacement({ name: 'new_document', args: { bars, spaces } });
  }

  /** Whether the document may be left (asking to save a changed one); used by the exit. */
  close(): Promise<boolean> {
    return this.transition(async () => {
      this.joinable = false;
      return this.leave();
    });
  }

  // Saving --------------------------------------------------------------------------------

  /** Saves (through Save As when asked or needed); resolves with whether the document is clean afterwards. */
  save(forceSaveAs = false): Promise<boolean> {
    if (this.changingDocument) return Promise.reject(new Error(CLIENT_REFUSALS.changingSave));
    return this.enqueue(() => this.saveNow(forceSaveAs));
  }

  // Following the back end ----------------------------------------------------------------

  /**
   * Brings the copy up to an announcement (or, without one, up to the back end's document).
   * Announcements the copy is already at cost nothing; while a refetch is queued later callers
   * share it, and it checks the latest announcement when it runs. Resolves with whether the copy
   * changed.
   */
  sync(announced: DocumentMark | null, fetch?: () => Promise<unknown>): Promise<boolean> {
    if (announced) {
      this.announced = announced;
      if (isAt(this.doc, announced)) return Promise.resolve(false);
    }
    if (this.syncing) return this.syncing;
    const run = this.enqueue(async () => {
      this.syncing = null;
      if (this.announced && isAt(this.doc, this.announced)) return false;
      const reply = await (fetch ? fetch() : this.shell.commandReading('current_document', {}, this.reader));
      if (!isDocumentView(reply) || isAt(this.doc, reply.status)) return false;
      this.joinable = false;
      // A fetch of the caller's own does not go through the reader: its reply told no revisions.
      this.accept(reply, this.doc === null || this.doc.status.docId !== reply.status.docId, fetch ? null : this.reader.parts(), 'current_document');
      return true;
    });
    this.syncing = run;
    run.catch(() => {
      if (this.syncing === run) this.syncing = null;
    });
    return run;
  }

  /** Pairs the back end's status (`document_status`) with the current song. */
  refreshStatus(): Promise<void> {
    return this.enqueue(() => this.takeStatus());
  }

  // Inside --------------------------------------------------------------------------------

  /**
   * Reads the back end's status and pairs it with the current song. It is taken even when it
   * reads as before: a project change need not move the stamp, and whoever follows the copy
   * (the window's store) reads the project after it.
   */
  private async takeStatus(): Promise<void> {
    const status = await this.shell.command('document_status');
    const doc = this.doc;
    if (!status || !doc || status.docId !== doc.status.docId) return;
    this.accept({ song: doc.song, status: pageStatus(status) }, false, 'status', 'document_status');
  }

  private notify(): void {
    this.versionCount++;
    for (const listener of [...this.listeners]) listener();
  }

  private enqueue<T>(task: () => Promise<T>): Promise<T> {
    this.pending++;
    this.notify();
    const done = this.tail.then(task).finally(() => {
      this.pending--;
      this.notify();
    });
    this.tail = done.then(
      () => undefined,
      () => undefined,
    );
    return done;
  }

  private mutation<T>(run: () => Promise<T>): Promise<T> {
    if (this.changingDocument) return Promise.reject(new Error(CLIENT_REFUSALS.changingEdit));
    if (!this.doc) return Promise.reject(new Error(CLIENT_REFUSALS.noDocument));
    return this.enqueue(async () => {
      if (!this.doc) throw new Error(CLIENT_REFUSALS.noDocument);
      return run();
    });
  }

  private simple<K extends CommandName>(name: K, args: Args[K]): Promise<DocumentView> {
    return this.mutation(async () => {
      this.joinable = false;
      const view = await this.expectView(this.shell.commandReading(name, args, this.reader));
      this.acceptMutation(view, name);
      return view;
    });
  }

  private async expectView(reply: Promise<unknown>): Promise<DocumentView> {
    const view = viewOf(await reply);
    if (!view) throw new Error(CLIENT_REFUSALS.noView);
    return view;
  }

  /** Accepts a mutation's reply; true when it is another document than the copy. */
  private acceptMutation(view: DocumentView, from: CommandName): boolean {
    const isNew = this.doc === null || this.doc.status.docId !== view.status.docId;
    this.accept(view, isNew, this.reader.parts(), from);
    return isNew;
  }

  /**
   * Holds a document with the part revisions its reply carried ('status' for a status paired with
   * the song held, which tells none) and the command that answered with it.
   */
  private accept(view: DocumentView, isNew: boolean, parts: PartRevisions | null | 'status', from: CommandName): void {
    this.doc = view;
    this.heldParts = parts === 'status' ? null : parts;
    this.heldFromStatus = parts === 'status';
    this.heldCommand = from;
    if (isNew) this.joinable = false;
    this.notify();
    this.onChange?.(view, isNew);
  }

  private transition<T>(run: () => Promise<T>): Promise<T> {
    this.transitions++;
    this.notify();
    return this.enqueue(async () => {
      try {
        return await run();
      } finally {
        this.transitions--;
      }
    });
  }

  private replacement<K extends CommandName>(operation: Operation<K>): Promise<boolean> {
    return this.transition(async () => {
      this.joinable = false;
      if (!(await this.leave())) return false;
      const { name, args } = operation as { name: K; args?: Args[K] };
      const view = await this.expectView(this.shell.commandReading(name, args ?? ({} as Args[K]), this.reader));
      this.accept(view, true, this.reader.parts(), name);
      return true;
    });
  }

  /** Asks before a changed document is left; "Save" leaves only when the save left it clean. */
  private async leave(): Promise<boolean> {
    const doc = this.doc;
    if (!doc || !doc.status.dirty) return true;
    const answer = await this.shell.choose(LEAVE_QUESTION.message, {
      title: LEAVE_QUESTION.title,
      yesLabel: LEAVE_QUESTION.save,
      noLabel: LEAVE_QUESTION.discard,
      cancelLabel: LEAVE_QUESTION.cancel,
    });
    if (answer === LEAVE_QUESTION.save || answer === 'Yes') return this.saveNow(false);
    if (answer === LEAVE_QUESTION.discard || answer === 'No') return true;
    return false;
  }

  private async saveNow(forceSaveAs: boolean): Promise<boolean> {
    this.joinable = false;
    const doc = this.doc;
    if (!doc) return false;
    const { status } = doc;
    const path = status.path;
    let target: string | null = null;
    if (forceSaveAs || !path || (status.projectOnly && !PROJECT_PATH.test(path))) {
      const project = status.projectOnly || (!!path && PROJECT_PATH.test(path));
      const name = suggestedName(path, project);
      const folder = this.defaultFolder();
      const chosen = await this.shell.saveDialog({
        defaultPath: folder ? inFolder(folder, name) : name,
        filters: project ? [PROJECT_FILTER, SONG_FILTER] : [SONG_FILTER, PROJECT_FILTER],
      });
      if (chosen === null) return !status.dirty;
      if (!SAVABLE_NAME.test(chosen)) throw new Error(CLIENT_REFUSALS.badName);
      if (status.projectOnly && /\.kve$/i.test(chosen)) {
        const go = await this.shell.ask(TABLATURE_ONLY_QUESTION.message, {
          title: TABLATURE_ONLY_QUESTION.title,
          okLabel: TABLATURE_ONLY_QUESTION.ok,
          cancelLabel: TABLATURE_ONLY_QUESTION.cancel,
        });
        if (!go) return !status.dirty;
      }
      target = chosen;
    }
    const saved = pageStatus(await this.shell.command('save', { path: target }));
    const current = this.doc ?? doc;
    this.accept({ song: { ...current.song, path: saved.path ?? current.song.path }, status: saved }, false, 'status', 'save');
    return !saved.dirty;
  }
}
