// The file-level flows of the studio root view that go through the document client: taking a
// reply, opening (dialog, recent songs, the file given at start, dropped files, a file sent from
// outside), saving, undo and redo, copy and paste, imports, following the back end's changes and
// the exit. The view wires them in with a FlowContext.

import { navigate } from '../app/destinations';
import { CHANNEL, follow, send } from '../shell/channel';
import { errorText, type Shell } from '../shell/client';
import type { NoticeKind } from '../shell/notices';
import { readRecent, withRecent, writeRecent } from '../settings/registry';
import type { DocumentClient } from './client';
import { type DocumentView, type Song } from './types';
import type { StudioRole } from '../shell/windows';

export type { StudioRole };

export const UPGRADE_NOTICE = 'This older song will be saved in version 2.03 format.';
export const DROP_REFUSAL = 'Choose a .kve song, .tnv project or .tnvpkg package (older .ortle and .ortlepkg files also work).';
export const COPY_NEEDS_SELECTION = 'Select track spaces with Shift + movement before copying or cutting.';
export const WINDOW_CLOSE_FAILURE =
  'The app is missing its window-close permission. Your document remains open; save your work before exiting the development process.';
export const FILE_REQUEST_PREFIX = 'The system requested: ';
export const SONG_DRAG_TYPE = 'text/tunvale-song';

export const OPEN_FILTERS = [
  { name: 'All songs and scores', extensions: ['kve', 'tnv', 'ortle', 'gp5', 'gpx', 'gp', 'musicxml', 'xml', 'mxl', 'mid', 'midi', 'txt'] },
  { name: 'Songs', extensions: ['kve', 'tnv', 'ortle'] },
  { name: 'Kelvane song', extensions: ['kve'] },
  { name: 'Tunvale project', extensions: ['tnv', 'ortle'] },
];

export interface ImportItem {
  label: string;
  filter: { name: string; extensions: string[] };
  command: 'import_midi' | 'import_musicxml' | 'import_guitar_pro' | 'import_text_file';
}

export const IMPORT_ITEMS: readonly ImportItem[] = [
  { label: 'Import MIDI…', filter: { name: 'MIDI file', extensions: ['mid', 'midi'] }, command: 'import_midi' },
  { label: 'Import MusicXML…', filter: { name: 'MusicXML score', extensions: ['musicxml', 'xml', 'mxl'] }, command: 'import_musicxml' },
  { label: 'Import Guitar Pro…', filter: { name: 'Guitar Pro file', extensions: ['gp5', 'gpx', 'gp'] }, command: 'import_guitar_pro' },
  { label: 'Import text tab…', filter: { name: 'Text tab', extensions: ['txt'] }, command: 'import_text_file' },
];

/** The File menu import that reads a path, by its extension (letter case aside); null for songs, projects and the rest. */
export function importItemFor(path: string): ImportItem | null {
  const dot = path.lastIndexOf('.');
  if (dot < 0 || dot < path.lastIndexOf('/')) return null;
  const extension = path.slice(dot + 1).toLowerCase();
  return IMPORT_ITEMS.find((item) => item.filter.extensions.includes(extension)) ?? null;
}

/** The last part of a path, for sentences that name a file. */
export function fileName(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.slice(slash + 1);
}

// Taking a reply ----------------------------------------------------------------------------

/** What the studio root view keeps about the document between replies. */
export interface DocumentTrack {
  /** Rises with every new document; views keyed by it start afresh. */
  generation: number;
  /** The revision last seen, to decide whether a selection survives. */
  revision: number | null;
  upgradeNotice: string;
}

export interface TakenReply extends DocumentTrack {
  /** "load": the cursor goes to track 0, space 0, row 0 without a selection; "update": it is clamped. */
  cursor: 'load' | 'update';
  keepSelection: boolean;
  /** A new document: forget the typing state and any remembered playback start. */
  forgetTyping: boolean;
}

export const FIRST_TRACK: DocumentTrack = { generation: 0, revision: null, upgradeNotice: '' };

/** The studio root view's part of accepting a document. */
export function takeReply(track: DocumentTrack, view: DocumentView, isNew: boolean): TakenReply {
  const upgraded = view.status.upgradedFrom !== undefined && view.status.upgradedFrom !== null;
  const revision = view.status.revision;
  if (isNew) {
    return {
      generation: track.generation + 1,
      revision,
      upgradeNotice: upgraded ? UPGRADE_NOTICE : '',
      cursor: 'load',
      keepSelection: false,
      forgetTyping: true,
    };
  }
  return {
    generation: track.generation,
    revision,
    upgradeNotice: upgraded ? track.upgradeNotice : '',
    cursor: 'update',
    keepSelection: revision === track.revision,
    forgetTyping: false,
  };
}

/** The error notice's text: the error, else the song's warnings joined by spaces, else "". */
export function noticeText(error: string, song: Song | null | undefined): string {
  if (error !== '') return error;
  const warnings = (song?.warnings ?? []).filter((w): w is string => typeof w === 'string');
  return warnings.join(' ');
}

// The view's side ---------------------------------------------------------------------------

export interface FlowContext {
  shell: Shell;
  client: DocumentClient;
  role: StudioRole;
  storage: Storage | null;
  /** The view is busy (an open, import or new document is in progress). */
  isBusy(): boolean;
  setBusy(busy: boolean): void;
  /** Shows a text in the error notice; with a kind, the notice goes once what it reports ends. */
  showError(text: string, kind?: NoticeKind): void;
  clearError(): void;
  /** Ends the error notice of that kind, if it is the one shown (a notice of another kind stays). */
  endNotice(kind: NoticeKind): void;
  closeMenus(): void;
  forgetTyping(): void;
  /** The options' default folder, or null. */
  defaultFolder(): string | null;
  /** Re-sends the transport settings after a new document; by default an empty change. */
  resendTransportSettings?(): void;
  /** The recent list changed (main window). */
  recentChanged?(list: string[]): void;
}

function resend(ctx: FlowContext): void {
  if (ctx.resendTransportSettings) ctx.resendTransportSettings();
  else ctx.shell.command('transport_settings', { settings: {} }).catch(() => {});
}

function failed(ctx: FlowContext, failure: unknown, kind?: NoticeKind): void {
  ctx.forgetTyping();
  ctx.showError(errorText(failure), kind);
}

/** Puts a path first in the recent list; only the main window keeps the list. */
export function rememberRecent(ctx: FlowContext, path: string): void {
  if (ctx.role !== 'main') return;
  const list = withRecent(readRecent(ctx.storage), path);
  writeRecent(ctx.storage, list);
  ctx.recentChanged?.(list);
}

/**
 * Opens a path: busy meanwhile; a replaced document re-sends the transport settings and goes first
 * in the recent list. A path of an import format goes to that import instead, as File > Import of
 * its kind does (not remembered among the recent songs). With `naming`, a failure's sentence names
 * the file (a file given at start or by a later start, which the user did not pick in the program).
 */
export async function openPath(ctx: FlowContext, path: string, naming = false): Promise<boolean> {
  const item = importItemFor(path);
  if (item) return importPath(ctx, item, path, naming);
  if (ctx.client.changingDocument) return false;
  ctx.setBusy(true);
  ctx.clearError();
  ctx.closeMenus();
  ctx.forgetTyping();
  try {
    const replaced = await ctx.client.open(path);
    if (replaced) {
      resend(ctx);
      rememberRecent(ctx, path);
    }
    return replaced;
  } catch (failure) {
    failed(ctx, naming ? namedFailure(path, failure) : failure);
    return false;
  } finally {
    ctx.setBusy(false);
  }
}

function namedFailure(path: string, failure: unknown): string {
  return `${fileName(path)} could not be opened: ${errorText(failure)}`;
}

/** Imports a path with an import command in place of the document; the earlier notice goes as it starts. */
export async function importPath(ctx: FlowContext, item: ImportItem, path: string, naming = false): Promise<boolean> {
  if (ctx.client.changingDocument) return false;
  ctx.setBusy(true);
  ctx.clearError();
  ctx.closeMenus();
  ctx.forgetTyping();
  try {
    const replaced = await ctx.client.replace({ name: item.command, args: { path } });
    if (replaced) resend(ctx);
    return replaced;
  } catch (failure) {
    failed(ctx, naming ? namedFailure(path, failure) : failure, 'import');
    return false;
  } finally {
    ctx.setBusy(false);
  }
}

/** Open a song: the native open dialog, then Open. */
export async function openSongDialog(ctx: FlowContext): Promise<void> {
  let chosen: string | string[] | null;
  try {
    const folder = ctx.defaultFolder();
    chosen = await ctx.shell.openDialog({ multiple: false, filters: OPEN_FILTERS, ...(folder ? { defaultPath: folder } : {}) });
  } catch (failure) {
    failed(ctx, failure);
    return;
  }
  const path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
  if (path) await openPath(ctx, path);
}

/** Opens recent song number index, when the list has one. */
export async function openRecent(ctx: FlowContext, index: number): Promise<void> {
  const path = readRecent(ctx.storage)[index];
  if (path !== undefined) await openPath(ctx, path);
}

const startupAsked = new WeakSet<Shell>();

/** The main window asks once per page for the file given at start and opens it. */
export async function openStartupPath(ctx: FlowContext): Promise<void> {
  if (ctx.role !== 'main' || startupAsked.has(ctx.shell)) return;
  startupAsked.add(ctx.shell);
  let path: unknown;
  try {
    path = await ctx.shell.command('startup_path');
  } catch (failure) {
    failed(ctx, failure);
    return;
  }
  if (typeof path === 'string' && path !== '') await openPath(ctx, path, true);
}

/** Save or Save As from a menu, key or toolbar; a save that wrote the file ends a refused save's
 * notice (its sentence no longer holds), and leaves a notice about anything else. */
export async function saveFlow(ctx: FlowContext, saveAs: boolean): Promise<void> {
  ctx.forgetTyping();
  ctx.closeMenus();
  try {
    const before = ctx.client.document;
    const clean = await ctx.client.save(saveAs);
    // The document's view is replaced only by the save's reply: a cancelled dialog leaves it.
    if (clean && ctx.client.document !== before) ctx.endNotice('save');
  } catch (failure) {
    failed(ctx, failure, 'save');
  }
}

/** Undo or Redo. */
export async function historyFlow(ctx: FlowContext, step: 'undo' | 'redo'): Promise<void> {
  ctx.forgetTyping();
  ctx.closeMenus();
  try {
    await (step === 'undo' ? ctx.client.undo() : ctx.client.redo());
  } catch (failure) {
    failed(ctx, failure);
  }
}

/** The selection's span as copying sends it. */
export interface CopySpan {
  tracks: number[];
  from: number;
  to: number;
}

/**
 * Copy, Cut and Paste of the tab editor: nothing without a song, while busy or while the document
 * changes; Copy and Cut need a selection; Paste goes to the cursor's track and plain position.
 * Resolves with whether it acted.
 */
export async function clipboardFlow(
  ctx: FlowContext,
  kind: 'copy' | 'cut' | 'paste',
  place: { span: CopySpan | null; track: number; at: number },
): Promise<boolean> {
  const client = ctx.client;
  if (!client.document || ctx.isBusy() || client.changingDocument) return false;
  try {
    if (kind === 'paste') {
      await client.pastePlain(place.track, place.at);
    } else if (!place.span) {
      ctx.showError(COPY_NEEDS_SELECTION);
    } else {
      await client.copyPlain(place.span.tracks, place.span.from, place.span.to, kind === 'cut');
    }
  } catch (failure) {
    failed(ctx, failure);
  }
  return true;
}

/** A File menu import: the open dialog with the item's filter, then the import in place of the document. */
export async function importFlow(ctx: FlowContext, item: ImportItem): Promise<boolean> {
  ctx.closeMenus();
  let path: string | null;
  try {
    const chosen = await ctx.shell.openDialog({ multiple: false, filters: [item.filter] });
    path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
  } catch (failure) {
    failed(ctx, failure);
    return false;
  }
  if (!path) return false;
  return importPath(ctx, item, path);
}

// Dropped files ----------------------------------------------------------------------------

const OPENABLE = /\.(kve|tnv|ortle|tnvpkg|ortlepkg)$/i;
const PACKAGE = /\.(tnvpkg|ortlepkg)$/i;

/** The first dropped path that can be opened; throws the refusal when there is none. */
export function droppedSongPath(paths: readonly string[]): string {
  const path = paths.find((p) => typeof p === 'string' && OPENABLE.test(p));
  if (path === undefined) throw new Error(DROP_REFUSAL);
  return path;
}

/** The path a song dragged from a browser list carries, or null. */
export function songDragPath(data: Pick<DataTransfer, 'types' | 'getData'> | null): string | null {
  if (!data || !Array.from(data.types).includes(SONG_DRAG_TYPE)) return null;
  const path = data.getData(SONG_DRAG_TYPE);
  return path === '' ? null : path;
}

/** Whether a dialog (an element of class `scrim`) is open in the page. */
export function dialogOpen(doc: Document = document): boolean {
  return doc.querySelector('.scrim') !== null;
}

/** Takes dropped files, one drop at a time. */
export class DropTaker {
  private handling = false;

  constructor(
    private readonly ctx: FlowContext,
    private readonly doc: Document = document,
  ) {}

  /** Whether a drop would be taken now. */
  accepts(active: boolean): boolean {
    return active && !this.ctx.client.changingDocument && !dialogOpen(this.doc) && !this.handling;
  }

  /** Opens the first song, project or package among the paths; resolves with whether one opened. */
  async drop(paths: readonly string[], active: boolean): Promise<boolean> {
    if (!this.accepts(active)) return false;
    this.handling = true;
    this.ctx.setBusy(true);
    try {
      const path = droppedSongPath(paths);
      if (!PACKAGE.test(path)) return await openPath(this.ctx, path);
      const { songPath } = await this.ctx.shell.command('open_package', { path });
      if (songPath === '') throw new Error('The package names no song to open.');
      return await openPath(this.ctx, songPath);
    } catch (failure) {
      failed(this.ctx, failure);
      return false;
    } finally {
      this.handling = false;
      this.ctx.setBusy(false);
    }
  }
}

// A file sent from outside (main window) ---------------------------------------------------

export interface RequestState {
  /** The Studio destination is shown. */
  studioShown: boolean;
  busy: boolean;
  changingDocument: boolean;
  dialogOpen: boolean;
}

/** What becomes of an `open-file` path: opened now, held in the notice, or held until the Studio shows. */
export function fileRequestDecision(state: RequestState): 'open' | 'notice' | 'navigate' {
  if (!state.studioShown) return 'navigate';
  return state.busy || state.changingDocument || state.dialogOpen ? 'notice' : 'open';
}

/** The `open-file` requests of the main window. */
export class FileRequests {
  /** The path waiting in the notice. */
  requested: string | null = null;
  /** The path waiting for the Studio destination. */
  private deferred: string | null = null;
  private listeners = new Set<() => void>();

  constructor(
    private readonly ctx: FlowContext,
    private readonly win: Window = window,
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private setRequested(path: string | null): void {
    this.requested = path;
    for (const listener of [...this.listeners]) listener();
  }

  /** An `open-file` path arrived. */
  request(path: unknown, state: RequestState): void {
    if (typeof path !== 'string' || path === '') return;
    switch (fileRequestDecision(state)) {
      case 'open':
        void openPath(this.ctx, path, true);
        return;
      case 'notice':
        this.setRequested(path);
        return;
      case 'navigate':
        this.deferred = path;
        navigate('Studio', this.win);
    }
  }

  /** The Studio destination became active: a held-back path opens now. */
  studioActivated(): void {
    const path = this.deferred;
    this.deferred = null;
    if (path !== null) void openPath(this.ctx, path, true);
  }

  /** "Open requested file". */
  openRequested(): void {
    const path = this.requested;
    if (path === null || this.ctx.isBusy()) return;
    this.setRequested(null);
    void openPath(this.ctx, path, true);
  }

  /** "Dismiss request". */
  dismiss(): void {
    this.setRequested(null);
  }

  /** Follows `open-file` and `open-file-error`; state() tells where the view stands when one arrives. */
  follow(state: () => RequestState): () => void {
    const stops = [
      this.ctx.shell.on('open-file', (path) => this.request(path, state())),
      this.ctx.shell.on('open-file-error', (sentence) => this.ctx.showError(sentence)),
    ];
    return () => stops.forEach((p) => void p.then((stop) => stop()));
  }
}

// Following the back end ---------------------------------------------------------------------

/**
 * Refetches on `document-changed`; a failed refetch goes to the error notice. The window's store
 * reads the project's parts after the copy moved and announces them itself.
 */
export function followDocument(ctx: FlowContext): () => void {
  const stop = ctx.shell.on('document-changed', (announced) => {
    ctx.client.sync(announced).catch((failure: unknown) => ctx.showError(errorText(failure)));
  });
  return () => void stop.then((s) => s());
}

/**
 * The score and mixer windows at start: one refetch without an announcement; when it loads a
 * document, they ask the other windows for the cursor.
 */
export async function secondaryWindowStart(ctx: FlowContext): Promise<void> {
  try {
    const changed = await ctx.client.sync(null);
    if (changed && ctx.client.document) send(ctx.shell, CHANNEL.cursorAsk, null);
  } catch (failure) {
    ctx.showError(errorText(failure));
  }
}

// A new song -----------------------------------------------------------------------------------

/** The New Song dialog's ask: that many bars of that many spaces each. */
export interface NewSongAsk {
  bars: number;
  spaces: number;
}

/** Reads a `tunvale-new-song` message; null for anything but whole bars 1–1000 of 1–64 spaces. */
export function readNewSongAsk(data: unknown): NewSongAsk | null {
  if (data === null || typeof data !== 'object') return null;
  const { bars, spaces } = data as Record<string, unknown>;
  const whole = (n: unknown, max: number): n is number => typeof n === 'number' && Number.isInteger(n) && n >= 1 && n <= max;
  return whole(bars, 1000) && whole(spaces, 64) ? { bars, spaces } : null;
}

/**
 * Creates the new song in place of the open document: busy meanwhile, the notice of an earlier
 * attempt cleared, the transport settings re-sent once a document was made. Only the main window
 * replaces the document; the New Song dialog of the score or mixer window asks it to (`askNewSong`).
 */
export async function createSong(ctx: FlowContext, ask: NewSongAsk): Promise<boolean> {
  ctx.setBusy(true);
  ctx.clearError();
  try {
    const made = await ctx.client.create(ask.bars, ask.spaces);
    if (made) resend(ctx);
    return made;
  } finally {
    ctx.setBusy(false);
  }
}

/** The score or mixer window's New Song: the main window makes the song (and asks to save first). */
export function askNewSong(ctx: FlowContext, ask: NewSongAsk): void {
  send(ctx.shell, CHANNEL.newSong, ask);
}

/** The main window makes the songs the other windows' New Song dialogs ask for; failures go to its notice. */
export function followNewSongAsks(ctx: FlowContext): () => void {
  const stop = follow(ctx.shell, CHANNEL.newSong, (data) => {
    const ask = readNewSongAsk(data);
    if (ask) createSong(ctx, ask).catch((failure: unknown) => ctx.showError(errorText(failure)));
  });
  return () => void stop.then((s) => s());
}

// The exit (main window) ----------------------------------------------------------------------

/** One exit at a time: the question to leave the document, then the main window goes. */
export class ExitFlow {
  private running = false;

  constructor(private readonly ctx: FlowContext) {}

  async exit(): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      let allowed: boolean;
      try {
        allowed = await this.ctx.client.close();
      } catch (failure) {
        this.ctx.showError(errorText(failure));
        return;
      }
      if (!allowed) return;
      try {
        await this.ctx.shell.destroy();
      } catch {
        this.ctx.showError(WINDOW_CLOSE_FAILURE);
      }
    } finally {
      this.running = false;
    }
  }

  /** Intercepts the main window's close request and the other windows' `tunvale-exit`. */
  follow(): () => void {
    const shell = this.ctx.shell;
    const stops = [
      shell.onCloseRequested((request) => {
        request.preventDefault();
        void this.exit();
      }),
      follow(shell, CHANNEL.exit, () => void this.exit()),
    ];
    return () => stops.forEach((p) => void p.then((stop) => stop()));
  }
}
