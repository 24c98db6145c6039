// Documents and a controllable back end for the document client's tests.

import { Refusal, ReplyText, type FakeShell } from '../../shell/testing/fakeShell';
import type { DocumentStatus, DocumentView } from '../types';
import { song } from '../../tab/testing/songs';
import type { PartRevisions } from '../../generated/commands';

const keys = new Map<string, number>();
const keyOf = (text: string) => {
  if (!keys.has(text)) keys.set(text, keys.size + 1);
  return keys.get(text)!;
};

/**
 * A reply text with hints, as the shell sends a reply carrying the document view (PROTOCOL.md):
 * a key per text of the song's head and of each track, where each lies, and the part revisions.
 */
export function hintedReply(value: unknown, parts: PartRevisions): ReplyText {
  const text = JSON.stringify(value);
  const update = value !== null && typeof value === 'object' && 'update' in value;
  const at = update ? '{"update":'.length : 0;
  const view = (update ? (value as { update: DocumentView }).update : value) as DocumentView;
  const own = JSON.stringify(view);
  const list = own.indexOf(',"tracks":[');
  const head = own.slice('{"song":'.length, list);
  let place = at + list + ',"tracks":['.length;
  const tracks = view.song.tracks.map((t) => {
    const track = JSON.stringify(t);
    const placed = [keyOf(track), place, track.length];
    place += track.length + 1;
    return placed;
  });
  const hints = { stamp: view.status.stamp, head: [keyOf(head), at + '{"song":'.length, head.length], tracks, parts };
  return new ReplyText(`{"hints":${JSON.stringify(hints)},"ok":${text}}`);
}

export interface DocumentFields extends Partial<DocumentStatus> {
  tracks?: number;
  warnings?: string[];
  title?: string;
}

/** A document view with the given status fields and that many empty tracks. */
export function documentView(fields: DocumentFields = {}): DocumentView {
  const { tracks = 2, warnings = [], title = 'Song', ...status } = fields;
  return {
    song: song({ path: status.path ?? '', title, length: 16, bars: [0, 16], warnings, tracks: Array.from({ length: tracks }, (_, i) => ({ id: `t-${i}`, name: `Track ${i + 1}` })) }),
    status: {
      path: null,
      kind: 'kve',
      dirty: false,
      canUndo: false,
      canRedo: false,
      revision: 0,
      clipboardTracks: 0,
      projectOnly: false,
      docId: 1,
      stamp: 's-1',
      ...status,
    },
  };
}

/** A promise the test settles by hand. */
export function gate<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * The back end's open document for the fake shell: opening gives a new docId, every content
 * change a new revision and stamp, saving a clean status. `hold` makes the next reply of a
 * command wait for the test.
 */
export class FakeDocuments {
  doc: DocumentView | null = null;
  /**
   * The part revisions: while set, the replies that carry the view carry them in their hints and
   * `document_parts` answers them; null (the default) sends the view without hints and refuses
   * `document_parts`, as a back end that does not know them.
   */
  parts: PartRevisions | null = null;
  private count = 0;
  private revision = 0;
  private holds = new Map<string, Array<Promise<unknown>>>();

  constructor(
    fake: FakeShell,
    readonly opened: (path: string | null) => DocumentFields = () => ({}),
  ) {
    const replace = (path: string | null) => async () => {
      this.doc = documentView({ ...opened(path), path: path ?? opened(path).path ?? null, docId: ++this.count, stamp: `s-${this.count}-0` });
      if (this.parts) this.tellParts();
      return this.reply(this.doc);
    };
    for (const name of ['import_midi', 'import_musicxml', 'import_guitar_pro', 'import_text_file']) {
      fake.command(name, (args) => this.run(name, replace(args.path as string)));
    }
    fake
      .command('open_document', (args) => this.run('open_document', replace(args.path as string)))
      .command('new_document', () => this.run('new_document', replace(null)))
      .command('edit', () => this.run('edit', async () => this.reply(this.change())))
      .command('undo', () => this.run('undo', async () => this.reply(this.change())))
      .command('redo', () => this.run('redo', async () => this.reply(this.change())))
      .command('copy_plain', () => this.run('copy_plain', async () => this.reply(this.change({ clipboardTracks: 1 }, false))))
      .command('paste_plain', () => this.run('paste_plain', async () => this.reply(this.change())))
      .command('current_document', () => this.run('current_document', async () => this.reply(this.doc)))
      .command('document_status', () => this.doc?.status ?? null)
      .command('document_parts', () => {
        if (!this.parts || !this.doc) throw new Refusal('No song is open.');
        return this.parts;
      })
      .command('save', (args) =>
        this.run('save', async () => {
          const doc = this.doc!;
          this.doc = { ...doc, status: { ...doc.status, path: (args.path as string | null) ?? doc.status.path, dirty: false } };
          return this.doc.status;
        }),
      );
  }

  /** Starts telling part revisions (each a fresh number, as the back end's are). */
  tellParts(): PartRevisions {
    this.parts = { project: ++this.revision, arrangement: ++this.revision, session: ++this.revision };
    return this.parts;
  }

  /** Moves the revisions of the parts named to fresh numbers. */
  bump(...parts: Array<keyof PartRevisions>): void {
    if (!this.parts) throw new Error('the fake tells no part revisions');
    const next = { ...this.parts };
    for (const part of parts) next[part] = ++this.revision;
    this.parts = next;
  }

  /** A reply carrying the view (the view itself, or a record with it as `update`), with hints while revisions are told. */
  reply(value: unknown): unknown {
    return this.parts && value !== null ? hintedReply(value, this.parts) : value;
  }

  /** Holds the next reply of a command until the returned gate opens. */
  hold(name: string) {
    const g = gate<void>();
    const list = this.holds.get(name) ?? [];
    list.push(g.promise);
    this.holds.set(name, list);
    return g;
  }

  /** A change made elsewhere (another window, a peer): a new revision and stamp. */
  change(fields: Partial<DocumentStatus> = {}, content = true): DocumentView {
    const doc = this.doc!;
    const revision = doc.status.revision + (content ? 1 : 0);
    this.doc = { ...doc, status: { ...doc.status, revision, dirty: content || doc.status.dirty, stamp: `${doc.status.docId}:${revision}:${++this.count}`, ...fields } };
    return this.doc;
  }

  private async run(name: string, reply: () => Promise<unknown>): Promise<unknown> {
    const held = this.holds.get(name)?.shift();
    if (held) await held;
    return reply();
  }
}
