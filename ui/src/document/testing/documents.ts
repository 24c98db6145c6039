// Documents and a controllable back end for the document client's tests.

import type { FakeShell } from '../../shell/testing/fakeShell';
import type { DocumentStatus, DocumentView, SongTrack } from '../types';

export interface DocumentFields extends Partial<DocumentStatus> {
  tracks?: number;
  warnings?: string[];
  title?: string;
}

/** A document view with the given status fields and that many empty tracks. */
export function documentView(fields: DocumentFields = {}): DocumentView {
  const { tracks = 2, warnings = [], title = 'Song', ...status } = fields;
  const track = (i: number): SongTrack => ({ id: `t-${i}`, name: `Track ${i + 1}`, strings: 6, spaceCount: 16, x: Array.from({ length: 17 }, (_, s) => s), notes: [] });
  return {
    song: { path: status.path ?? null, title, artist: '', length: 16, tempo: 120, bars: [{ space: 0 }, { space: 16 }], warnings, tracks: Array.from({ length: tracks }, (_, i) => track(i)) },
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
  private count = 0;
  private holds = new Map<string, Array<Promise<unknown>>>();

  constructor(
    fake: FakeShell,
    readonly opened: (path: string | null) => DocumentFields = () => ({}),
  ) {
    const replace = (path: string | null) => async () => {
      this.doc = documentView({ ...opened(path), path: path ?? opened(path).path ?? null, docId: ++this.count, stamp: `s-${this.count}-0` });
      return this.doc;
    };
    for (const name of ['import_midi', 'import_musicxml', 'import_guitar_pro', 'import_text_file']) {
      fake.command(name, (args) => this.run(name, replace(args.path as string)));
    }
    fake
      .command('open_document', (args) => this.run('open_document', replace(args.path as string)))
      .command('new_document', () => this.run('new_document', replace(null)))
      .command('edit', () => this.run('edit', async () => this.change()))
      .command('undo', () => this.run('undo', async () => this.change()))
      .command('redo', () => this.run('redo', async () => this.change()))
      .command('copy_plain', () => this.run('copy_plain', async () => this.change({ clipboardTracks: 1 }, false)))
      .command('paste_plain', () => this.run('paste_plain', async () => this.change()))
      .command('current_document', () => this.run('current_document', async () => this.doc))
      .command('document_status', () => this.doc?.status ?? null)
      .command('save', (args) =>
        this.run('save', async () => {
          const doc = this.doc!;
          this.doc = { ...doc, status: { ...doc.status, path: (args.path as string | null) ?? doc.status.path, dirty: false } };
          return this.doc.status;
        }),
      );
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
