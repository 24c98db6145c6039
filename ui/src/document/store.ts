// The window's store: one per studio window, the views' one road to the back end. It owns the
// document client (still the one queue every document write goes through) and holds, beside the
// document, the parts of the project around the song that views show: the project settings,
// the arrangement, the song's sections, the armed audio tracks and the MIDI keyboard input; and
// the catalogues that do not change while the window lives (the effect catalogue, the
// instrument lists), each read once.
//
// Each reply is taken once. Every document reply carries the revisions of the project, the
// arrangement and the session (PROTOCOL.md); after each document the client takes (a write's
// reply, a refetch after another window's change, a status after a write with no reply) the
// store reads again only the parts whose revision moved since their held object was read, never
// read ones, and all of them when the revisions are not known (a reply without them). A document
// paired with a status alone tells none: the store reads them with `document_parts`, one small
// call, then the parts that moved. The stamp is not what is followed: a project change such as a
// track's mix keeps it, and moves the project's revision. At most one read of a part is in flight
// and requests made meanwhile share the one read after it, so the newest revision wins. Replies
// are compared as text: a part whose reply reads as before keeps its object, and a change that
// changed no part notifies nobody. A new document (an open, an import) is taken as one batch:
// the view is held back until its parts are read, then views hear of both at once. Views that
// follow the parts by the page event `tunvale-mix` hear it once per change.

import { DOCUMENT_WRITES, PROJECT_WRITES, type ArgsOf, type ArrangementReply, type CommandName, type PartRevisions, type Project, type Reply, type SectionView, type SessionView } from '../generated/commands';
import { errorText, type Shell, type TextReply } from '../shell/client';
import { DocumentClient, operation, type DocumentClientOptions, type Operation } from './client';
import type { DocumentView } from './types';

/** The page event the store fires after the parts changed, for views that follow them by event. */
export const MIX_EVENT = 'tunvale-mix';

export interface WindowStoreOptions extends Pick<DocumentClientOptions, 'defaultFolder'> {
  /** Where MIX_EVENT is fired (the page's window unless said otherwise; null for none). */
  events?: Pick<Window, 'dispatchEvent'> | null;
}

/** The MIDI keyboard input: its port, the engine track it plays (tab tracks first) and whether it records. */
export interface MidiInput {
  port: string | null;
  track: number | null;
  recording: boolean;
}

/** The catalogues read once per window. */
export const CATALOGUES = [
  'effect_catalog',
  'midi_effect_catalog',
  'list_instruments',
  'builtin_instruments',
  'builtin_plugins',
  'rig_names',
  'drummer_styles',
  'plugin_list',
] as const satisfies readonly CommandName[];
export type Catalogue = (typeof CATALOGUES)[number];

export interface WindowState {
  /** The document client's copy, or null; a new document shows here only with its parts. */
  readonly doc: DocumentView | null;
  /** Operations are queued or running in the document client. */
  readonly busy: boolean;
  /** A document replacement or the exit is queued or running. */
  readonly changing: boolean;
  /** The last operation was a tab edit a typed edit may join. */
  readonly canJoin: boolean;
  /** The reply of `project_settings`, or null. */
  readonly project: Project | null;
  /** The reply of `get_arrangement`, or null. */
  readonly arrangement: ArrangementReply | null;
  /** The song's sections (`song_sections`); empty when they could not be read. */
  readonly sections: readonly SectionView[];
  /** The armed audio track ids; empty when they could not be read. */
  readonly armed: readonly string[];
  readonly midi: MidiInput | null;
  /** The reply of `get_session`, or null; read only while a view watches it (watch). */
  readonly session: SessionView | null;
  /** Why the last read of a part failed, for the reported parts (the session) whose last read failed. */
  readonly failures: Readonly<Partial<Record<Part, string>>>;
  /** The catalogues read so far. */
  readonly catalogues: Readonly<Partial<{ [K in Catalogue]: Reply[K] }>>;
  /** Rises each time a part changed. */
  readonly generation: number;
}

const NO_SECTIONS: readonly SectionView[] = Object.freeze([]);
const NO_TRACKS: readonly string[] = Object.freeze([]);

export const EMPTY_WINDOW: WindowState = Object.freeze({
  doc: null,
  busy: false,
  changing: false,
  canJoin: false,
  project: null,
  arrangement: null,
  sections: NO_SECTIONS,
  armed: NO_TRACKS,
  midi: null,
  session: null,
  failures: Object.freeze({}),
  catalogues: Object.freeze({}),
  generation: 0,
});

interface PartSpec<T> {
  readonly command: CommandName;
  readonly follows: keyof PartRevisions | null;
  /** Keeps a reply of the command (read against its declared type by the shell, or a write's typed reply). */
  readonly take: (reply: unknown) => T;
  readonly empty: T;
}

/**
 * A part read with a command, its reply kept by `take`. Every reply that reaches `take` was read
 * against the command's declared type (Shell.commandText, or the typed reply of a write that
 * answers with the part, takePart), so the reply stands as its type here.
 */
function part<C extends CommandName, T>(command: C, follows: keyof PartRevisions | null, take: (reply: Reply[C]) => T, empty: T): PartSpec<T> {
  return { command, follows, take: take as (reply: unknown) => T, empty };
}

/**
 * The commands each part is read with, how its reply is kept, and the revision it follows. The
 * sections are the arrangement's, placed on the song's bars: they follow the arrangement and the
 * song's bar lines and length. The armed tracks and the keyboard input are the engine's, with no
 * revision (null): only the arming, keyboard-input and recording commands change them, so they
 * are read after a document one of those answered with, or a refetch (whatever another window
 * did), not after any other write (ENGINE_WRITES).
 */
const PARTS = {
  project: part('project_settings', 'project', (reply): Project | null => reply, null),
  arrangement: part('get_arrangement', 'arrangement', (reply): ArrangementReply | null => reply, null),
  sections: part('song_sections', 'arrangement', (reply): readonly SectionView[] => reply, NO_SECTIONS),
  armed: part('armed_tracks', null, (reply): readonly string[] => reply, NO_TRACKS),
  midi: part('midi_input_state', null, (state): MidiInput | null => ({ port: state.port ?? null, track: state.track ?? null, recording: state.recording }), null),
  session: part('get_session', 'session', (reply): SessionView | null => reply, null),
};

export type Part = keyof typeof PARTS;

/**
 * The parts whose view says why a read failed (the launcher sends a failed session read to the
 * error sink); any other part that cannot be read just counts as empty.
 */
const REPORTED_FAILURES: ReadonlySet<Part> = new Set<Part>(['session']);

/** The command a write's reply must be of to be taken as each part (takePart). */
export const PART_COMMANDS = {
  project: 'project_settings',
  arrangement: 'get_arrangement',
  sections: 'song_sections',
  armed: 'armed_tracks',
  midi: 'midi_input_state',
  session: 'get_session',
} as const satisfies { [P in Part]: CommandName };

/**
 * The documents after which the engine's parts (the armed tracks, the keyboard input) are read:
 * those of the commands that arm, connect the keyboard or record, and a refetch after a change
 * made elsewhere. The history does not hold them: an undo leaves them as they are.
 */
const ENGINE_WRITES: ReadonlySet<CommandName> = new Set<CommandName>([
  'arm_track',
  'midi_input_set',
  'midi_record_start',
  'midi_record_stop',
  'midi_step_mode',
  'record_start',
  'record_stop',
  'start_recording',
  'stop_recording',
  'play_along_start',
  'play_along_stop',
  'current_document',
]);
export const ALL_PARTS: readonly Part[] = Object.freeze(Object.keys(PARTS) as Part[]);
/** The parts read only while a view watches them: the rest are read after every document. */
export type WatchedPart = 'session';
const WATCHED: ReadonlySet<Part> = new Set<WatchedPart>(['session']);

const WRITES = Symbol('writes');

/**
 * A command runner shaped as the shell's, that sends writes the way the store does (writerOf): a
 * document write through the document client, a project write through its queue and one status
 * read. A raw shell, which would send them straight to the back end, is not one.
 */
export interface Writer extends Pick<Shell, 'command'> {
  readonly [WRITES]: true;
}

/**
 * Runs commands as writes over a document client: one that writes the document (DOCUMENT_WRITES)
 * goes through the client as a document command, one that writes the project (PROJECT_WRITES,
 * replying nothing) through the client followed by one status read, any other straight to the
 * back end. Nothing is read again afterwards.
 */
export function writerOf(client: Pick<DocumentClient, 'command' | 'run'>, shell: Pick<Shell, 'command'>): Writer {
  return {
    [WRITES]: true,
    command<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<Reply[K]> {
      const op = operation(name, ...args) as Operation<K>;
      if (DOCUMENT_WRITES.has(name)) return client.command(op);
      if (PROJECT_WRITES.has(name)) return client.run(op).then(() => null as Reply[K]);
      return shell.command(name, ...args);
    },
  };
}

interface Reading {
  running: Promise<void> | null;
  waiting: Promise<void> | null;
  /** The mark of the newest request the waiting read serves. */
  next: Mark | null;
}

/**
 * What a part's held object was read at: the revision it follows, and for the sections the song's
 * bar lines (their object, kept by the view reader while their text is unchanged) and length.
 * Null when the revision was not known: the part is read again after the next document.
 */
type Mark = { revision: number; bars: unknown; length: number } | null;

const sameMark = (a: Mark, b: Mark) => a !== null && b !== null && a.revision === b.revision && a.bars === b.bars && a.length === b.length;

/** The mark of a part for a document and the revisions known with it. */
function markOf(part: Part, revisions: PartRevisions | null, view: DocumentView | null): Mark {
  const follows = PARTS[part].follows;
  if (revisions === null || follows === null) return null;
  if (part !== 'sections') return { revision: revisions[follows], bars: null, length: 0 };
  if (view === null) return null;
  return { revision: revisions[follows], bars: view.song.bars, length: view.song.length };
}

type Change = { view: DocumentView; isNew: boolean };

export class WindowStore {
  readonly client: DocumentClient;
  /** The store's writes as a shell-shaped runner, for helpers written against the shell. */
  readonly writer: Writer;
  /** Called after every document the store took (a new one once its parts are read); new means another document than before. */
  onChange: ((view: DocumentView, isNew: boolean) => void) | null = null;
  private state: WindowState = EMPTY_WINDOW;
  private readonly listeners = new Set<() => void>();
  private readonly held = new Map<Part, TextReply<unknown>>();
  /** What each part's held object was read at (absent: never read, or its read failed). */
  private readonly marks = new Map<Part, Mark>();
  private readonly reading = new Map<Part, Reading>();
  private readonly catalogueReads = new Map<Catalogue, Promise<unknown>>();
  private readonly changed = new Set<Part>();
  /** The parts' values as last read, before they are committed to the state. */
  private parts: Pick<WindowState, Part>;
  /** Why each part's last read failed, before it is committed to the state. */
  private failures: WindowState['failures'] = EMPTY_WINDOW.failures;
  /** Changes held back while a new document's parts are read. */
  private batch: Change[] | null = null;
  /** The part reads the store started itself and that have not ended. */
  private readonly started = new Set<Promise<unknown>>();
  /** How many views watch each part that is read only while watched. */
  private readonly watchers = new Map<Part, number>();

  private readonly events: Pick<Window, 'dispatchEvent'> | null;

  constructor(
    readonly shell: Shell,
    options: WindowStoreOptions = {},
  ) {
    this.events = options.events !== undefined ? options.events : typeof window === 'undefined' ? null : window;
    this.client = new DocumentClient(shell, { defaultFolder: options.defaultFolder });
    this.parts = { project: null, arrangement: null, sections: NO_SECTIONS, armed: NO_TRACKS, midi: null, session: null };
    this.writer = writerOf(this.client, shell);
    this.client.onChange = (view, isNew) => this.take(view, isNew);
    this.client.subscribe(() => this.follow());
    // A scan, an install or a removal of plug-ins announces the whole new list: it is the store's copy.
    void shell.on('plugins-changed', (list) => this.takeCatalogue('plugin_list', list)).catch(() => undefined);
  }

  snapshot(): WindowState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /**
   * Reads the parts again (unless named, all those followed: the watched ones only while a view
   * watches them); resolves with the state once they are in. A part already being read is read
   * once more after it, shared by every request made meanwhile. settled() waits for it.
   */
  async readParts(parts: readonly Part[] = this.followed()): Promise<WindowState> {
    const view = this.client.document;
    const revisions = this.client.partRevisions();
    const reads = Promise.all(parts.map((part) => this.readPart(part, markOf(part, revisions, view))));
    this.keep(reads);
    await reads;
    this.commit();
    return this.state;
  }

  /**
   * Follows a part read only while watched: the first watcher reads it (once, whatever the part
   * held before), and while any watches it the store reads it with the others after every
   * document. The returned function ends the watch.
   */
  watch(part: WatchedPart): () => void {
    const count = this.watchers.get(part) ?? 0;
    this.watchers.set(part, count + 1);
    if (count === 0) this.keep(this.readParts([part]));
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.watchers.set(part, (this.watchers.get(part) ?? 1) - 1);
    };
  }

  /**
   * Resolves with the state once the part reads running have ended (those the store started
   * after the documents it took, a new document's parts, and those asked for with readParts):
   * what a view acts on next is then the parts as they are after its last write or refresh, not
   * from before it. A read that fails counts as ended.
   */
  async settled(): Promise<WindowState> {
    while (this.started.size > 0) await Promise.allSettled([...this.started]);
    return this.state;
  }

  /**
   * Takes a write's reply as a part (arming replies with the armed tracks, the keyboard input
   * with its state), so that nothing reads again what the write returned.
   */
  takePart<P extends Part>(part: P, reply: Reply[(typeof PART_COMMANDS)[P]]): void {
    const value = PARTS[part].take(reply);
    // The mark stays: what the write handed back is no older than what it was read at.
    this.held.delete(part);
    this.parts = { ...this.parts, [part]: value };
    this.changed.add(part);
    this.commit();
  }

  /** A catalogue, read once per window; a failed read is tried again on the next request. */
  catalogue<K extends Catalogue>(name: K): Promise<Reply[K]> {
    let read: Promise<unknown> | undefined = this.catalogueReads.get(name);
    if (!read) {
      read = this.shell.command(name as Catalogue, {}).then(
        (value) => {
          if (this.catalogueReads.get(name) === read) this.set({ catalogues: { ...this.state.catalogues, [name]: value } });
          return value;
        },
        (failure: unknown) => {
          if (this.catalogueReads.get(name) === read) this.catalogueReads.delete(name);
          throw failure;
        },
      );
      this.catalogueReads.set(name, read);
    }
    return read as Promise<Reply[K]>;
  }

  /**
   * Forgets a catalogue (after the user built an instrument or scanned for plug-ins): one views
   * hold is read again at once, the old copy shown until the new one is in; any other is read on
   * the next request.
   */
  invalidate(name: Catalogue): void {
    this.catalogueReads.delete(name);
    if (name in this.state.catalogues) void this.catalogue(name).catch(() => undefined);
  }

  /**
   * Runs a command as a write (writerOf). The document it leaves makes the store read the parts
   * whose revision the write moved; nothing else is read.
   */
  write<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<Reply[K]> {
    return this.writer.command(name, ...args);
  }

  /** Runs a project write with no reply in the queue, then reads the status once. */
  run<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<void> {
    return this.client.run(operation(name, ...args) as Operation<K>);
  }

  // Inside --------------------------------------------------------------------------------

  private takeCatalogue<K extends Catalogue>(name: K, value: Reply[K]): void {
    const read = Promise.resolve(value);
    this.catalogueReads.set(name, read);
    this.set({ catalogues: { ...this.state.catalogues, [name]: value } });
  }

  private followed(): Part[] {
    return ALL_PARTS.filter((part) => !WATCHED.has(part) || (this.watchers.get(part) ?? 0) > 0);
  }

  /**
   * Reads a part whose revision was learned as `mark` (null: not known). The read starts after
   * the mark was learned, so the object read is at least that new; a request made while a read
   * runs joins the one read after it, with the newest request's mark.
   */
  private readPart(part: Part, mark: Mark): Promise<void> {
    let reading = this.reading.get(part);
    if (!reading) {
      reading = { running: null, waiting: null, next: null };
      this.reading.set(part, reading);
    }
    const r = reading;
    if (!r.running) {
      r.running = this.readOnce(part, mark).finally(() => {
        r.running = null;
      });
      return r.running;
    }
    r.next = mark;
    r.waiting ??= r.running.then(() => {
      r.waiting = null;
      const next = r.next;
      r.next = null;
      return this.readPart(part, next);
    });
    return r.waiting;
  }

  private async readOnce(part: Part, mark: Mark): Promise<void> {
    const { command, take, empty } = PARTS[part];
    const held = this.held.get(part) ?? null;
    let value: unknown;
    try {
      const reply = await this.shell.commandText(command, {}, held as TextReply<never> | null);
      this.marks.set(part, mark);
      if (reply === held) return;
      this.held.set(part, reply);
      value = take(reply.value);
      this.failed(part, null);
    } catch (failure) {
      // A part that could not be read, or whose reply is not of its declared type, counts as
      // empty, and is read again after the next document; why it failed is kept for the views.
      this.marks.delete(part);
      this.failed(part, errorText(failure));
      if (!this.held.has(part) && this.parts[part] === empty) return;
      this.held.delete(part);
      value = empty;
    }
    this.parts = { ...this.parts, [part]: value };
    this.changed.add(part);
  }

  /** Keeps why a part's read failed (null: it did not), for the parts whose views report it. */
  private failed(part: Part, why: string | null): void {
    if (!REPORTED_FAILURES.has(part) || (this.failures[part] ?? null) === why) return;
    const failures = { ...this.failures };
    if (why === null) delete failures[part];
    else failures[part] = why;
    this.failures = failures;
    this.changed.add(part);
  }

  /** Makes the parts read so far the state's, notifying once when any changed. */
  private commit(): void {
    if (this.batch !== null || this.changed.size === 0) return;
    this.changed.clear();
    this.set({ ...this.parts, failures: this.failures, generation: this.state.generation + 1 });
    this.announce();
  }

  private announce(): void {
    this.events?.dispatchEvent(new Event(MIX_EVENT));
  }

  /**
   * A document the client accepted: a new one waits for all its parts, any other is shown at once
   * and the parts that moved with it are read after.
   */
  private take(view: DocumentView, isNew: boolean): void {
    if (this.batch !== null) {
      this.batch.push({ view, isNew });
      return;
    }
    if (isNew) {
      this.batch = [{ view, isNew }];
      this.keep(this.readParts().finally(() => this.endBatch()));
      return;
    }
    this.set(this.clientFields());
    this.onChange?.(view, false);
    this.keep(this.readMoved());
  }

  /**
   * Reads the followed parts whose revision moved since they were read, as the held document
   * tells them (or, paired with a status alone, as `document_parts` reads them); all of them when
   * the revisions are not known.
   */
  private async readMoved(): Promise<void> {
    const view = this.client.document;
    let revisions = this.client.partRevisions();
    if (revisions === null && this.client.pairedWithStatus) {
      try {
        revisions = await this.shell.command('document_parts');
      } catch {
        revisions = null;
      }
    }
    const from = this.client.heldFrom;
    const engineMoved = revisions === null || from === null || ENGINE_WRITES.has(from);
    const moved = this.followed()
      .map((part): [Part, Mark] => [part, markOf(part, revisions, view)])
      .filter(([part, mark]) => {
        if (!this.marks.has(part)) return true;
        if (PARTS[part].follows === null) return engineMoved;
        return !sameMark(this.marks.get(part)!, mark);
      });
    await Promise.all(moved.map(([part, mark]) => this.readPart(part, mark)));
    this.commit();
  }

  /** Keeps a read the store started until it ends, for settled(). */
  private keep(read: Promise<unknown>): void {
    this.started.add(read);
    read.then(
      () => this.started.delete(read),
      () => this.started.delete(read),
    );
  }

  private endBatch(): void {
    const held = this.batch ?? [];
    this.batch = null;
    this.changed.clear();
    this.set({ ...this.clientFields(), ...this.parts, generation: this.state.generation + 1 });
    for (const change of held) this.onChange?.(change.view, change.isNew);
    this.announce();
    // Changes taken while the parts were read may have moved them again.
    if (held.length > 1) this.keep(this.readMoved());
  }

  /** The client's busy, changing and join flags moved (or its document: taken in take). */
  private follow(): void {
    if (this.batch !== null) return;
    const { busy, changing, canJoin } = this.clientFields();
    if (busy !== this.state.busy || changing !== this.state.changing || canJoin !== this.state.canJoin) this.set({ busy, changing, canJoin });
  }

  private clientFields(): Pick<WindowState, 'doc' | 'busy' | 'changing' | 'canJoin'> {
    const c = this.client;
    return { doc: c.document, busy: c.busy, changing: c.changingDocument, canJoin: c.canJoinEdit };
  }

  private set(patch: Partial<WindowState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
