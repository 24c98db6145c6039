// The window's live-sharing store: the shared project, its socket client, the status line, the
// people here with their colours and cursors, the own edits that did not survive, and the timers
// that push pending changes and shared audio. Views redraw on every change of it.

import type { DocumentChanged } from '../generated/commands';
import { errorText } from '../shell/client';
import type { Command } from '../shell/commands';
import type { LiveBridge } from './bridge';
import { connectLive, type LiveHandle, type LiveState, type Person, type SocketFactory } from './client';

export const PRESENCE_MS = 100;
export const PUMP_MS = 2000;
export const AUDIO_MS = 15000;
export const MISSED_KEPT = 50;
export const NAME_MAX = 40;
export const CURSOR_MAX = 999999;
export const PERSON_COLORS = ['#e8a33d', '#d9534f', '#f0d060', '#9b7fd4', '#6cc070', '#e07bb5'] as const;

export const STATE_TEXTS: Record<LiveState, string> = {
  connecting: 'Connecting…',
  live: 'Live: changes are shared as you make them.',
  'read-only': 'Live, read only (you were invited to listen).',
  closed: 'Not connected.',
};
export const MISMATCH_TEXT = "This copy differs from the others': close the song and open the shared song again.";
export const AUDIO_FAILED = "Audio isn't shared yet: ";

export interface SharedProject {
  id: string;
  name: string;
  role: string;
}

export interface TabCursor {
  track: number;
  s: number;
  g: number;
}

export interface LivePerson {
  name: string;
  color: string;
  cursor: TabCursor | null;
}

export interface LiveView {
  project: SharedProject | null;
  state: string;
  me: string;
  myName: string;
  people: ReadonlyMap<string, LivePerson>;
  missed: readonly string[];
}

export interface LiveDeps {
  /** The typed command client. */
  invoke: Command;
  /** Follows the back end's `document-changed`; resolves with the function that stops following it. */
  listen(event: 'document-changed', handler: (payload: DocumentChanged) => void): Promise<() => void>;
  bridge?: LiveBridge;
  socket?: SocketFactory;
  retryMs?: number;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A person's colour: the id hashed by its UTF-16 units (×31, kept to 32 bits), one of six. */
export function colorFor(author: string): string {
  let value = 0;
  for (let i = 0; i < author.length; i++) value = (Math.imul(value, 31) + author.charCodeAt(i)) >>> 0;
  return PERSON_COLORS[value % PERSON_COLORS.length]!;
}

/** A name cut to 40 UTF-16 units, never through a surrogate pair; "Someone" when empty. */
export function personName(name: unknown): string {
  const whole = typeof name === 'string' ? name : '';
  let cut = whole.slice(0, NAME_MAX);
  if (cut.length === NAME_MAX) {
    const last = cut.charCodeAt(NAME_MAX - 1);
    if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  }
  return cut === '' ? 'Someone' : cut;
}

function coordinate(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= CURSOR_MAX ? value : null;
}

/** {track, s, g} when all three are integers from 0 to 999999; otherwise none. */
export function readCursor(value: unknown): TabCursor | null {
  if (!isRecord(value)) return null;
  const track = coordinate(value.track);
  const s = coordinate(value.s);
  const g = coordinate(value.g);
  return track === null || s === null || g === null ? null : { track, s, g };
}

/** A presence's person; null when the data removes them. Never throws. */
export function readPerson(author: string, data: unknown): LivePerson | null {
  if (!isRecord(data)) return null;
  return { name: personName(data.name), color: colorFor(author), cursor: readCursor(data.cursor) };
}

/** A failure's own message, without the "Error: " a front-end failure gets elsewhere. */
function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : errorText(failure);
}

const EMPTY: LiveView = { project: null, state: '', me: '', myName: '', people: new Map(), missed: [] };

export class LiveStore {
  private view: LiveView = EMPTY;
  private listeners = new Set<() => void>();
  private live: LiveHandle | null = null;
  private stopPump: (() => void) | null = null;
  private session = 0;
  private lastCursor: TabCursor | null = null;
  private presenceTimer: ReturnType<typeof setTimeout> | null = null;
  private syncing = false;

  /** The typed command client, handed in as `invoke`. */
  private readonly command: Command;

  constructor(private readonly deps: LiveDeps) {
    this.command = deps.invoke;
  }

  get state(): LiveView {
    return this.view;
  }

  /** The socket client of the session (tests and the benchmark read its numbers). */
  get handle(): LiveHandle | null {
    return this.live;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private update(patch: Partial<LiveView>): void {
    this.view = { ...this.view, ...patch };
    for (const l of [...this.listeners]) l();
  }

  /** Shares the project live, in place of any session running. */
  async startSharing(project: SharedProject): Promise<void> {
    this.stopSharing();
    const session = ++this.session;
    const ticket = await this.command('hub_live_ticket', {});
    if (session !== this.session) return;
    const me = ticket.accountId;
    let myName = '';
    try {
      // The account is the Hub's own JSON, carried through.
      const account = (await this.command('hub_session', {}))?.account;
      if (isRecord(account) && typeof account.displayName === 'string') myName = account.displayName;
    } catch {
      // The name only labels the own cursor for others.
    }
    if (session !== this.session) return;
    this.update({ project: { id: project.id, name: project.name, role: project.role }, me, myName, state: STATE_TEXTS.connecting, people: new Map(), missed: [] });
    const current = () => session === this.session;
    this.live = connectLive({
      hub: ticket.wsBase,
      projectId: project.id,
      token: ticket.token,
      me,
      ...(this.deps.retryMs !== undefined ? { retryMs: this.deps.retryMs } : {}),
      ...(this.deps.bridge ? { bridge: this.deps.bridge } : {}),
      ...(this.deps.socket ? { socket: this.deps.socket } : {}),
      onState: (state, text) => {
        if (!current()) return;
        this.update({ state: text ?? STATE_TEXTS[state] });
        if (state === 'live' || state === 'read-only') this.sendPresence();
      },
      onPresence: (person) => {
        if (current()) this.presenceOf(person);
      },
      onReceived: () => {
        if (current()) void this.received(session);
      },
      onMismatch: () => {
        if (current()) this.update({ state: MISMATCH_TEXT });
      },
    });
    this.follow(session);
  }

  /** Ends the session on this computer; the others keep the song. */
  stopSharing(): void {
    this.session++;
    this.stopPump?.();
    this.stopPump = null;
    if (this.presenceTimer !== null) clearTimeout(this.presenceTimer);
    this.presenceTimer = null;
    const live = this.live;
    this.live = null;
    if (live) {
      live.close();
      this.command('collab_detach', {}).catch(() => null);
    }
    this.syncing = false;
    this.lastCursor = null;
    if (this.view !== EMPTY) this.update({ ...EMPTY });
  }

  /** Asks the client to send the next pending change. */
  pump(): void {
    void this.live?.pump();
  }

  clearMissed(): void {
    this.update({ missed: [] });
  }

  /** The tab view's editing cursor moved: others see it within 100 ms. */
  cursorMoved(cursor: TabCursor): void {
    const last = this.lastCursor;
    if (last && last.track === cursor.track && last.s === cursor.s && last.g === cursor.g) return;
    this.lastCursor = { track: cursor.track, s: cursor.s, g: cursor.g };
    if (this.live === null || this.presenceTimer !== null) return;
    this.presenceTimer = setTimeout(() => {
      this.presenceTimer = null;
      this.sendPresence();
    }, PRESENCE_MS);
  }

  private sendPresence(): void {
    this.live?.presence({ name: this.view.myName, cursor: this.lastCursor });
  }

  private presenceOf({ author, data }: Person): void {
    if (author === this.view.me) return;
    const people = new Map(this.view.people);
    const person = readPerson(author, data);
    if (person === null) people.delete(author);
    else people.set(author, person);
    this.update({ people });
  }

  private async received(session: number): Promise<void> {
    let texts: string[] = [];
    try {
      texts = await this.command('collab_take_dropped', {});
    } catch {
      texts = [];
    }
    if (session !== this.session) return;
    if (texts.length > 0) this.update({ missed: [...this.view.missed, ...texts].slice(-MISSED_KEPT) });
    this.syncAudio();
  }

  private syncAudio(): void {
    const project = this.view.project;
    if (project === null || this.syncing) return;
    this.syncing = true;
    const session = this.session;
    this.command('collab_sync_audio', { projectId: project.id })
      .catch((failure: unknown) => {
        if (session === this.session) this.update({ state: AUDIO_FAILED + messageOf(failure) });
      })
      .finally(() => {
        if (session === this.session) this.syncing = false;
      });
  }

  private follow(session: number): void {
    let sharedDoc: unknown = undefined;
    let unlisten: (() => void) | null = null;
    let stopped = false;
    void this.deps
      .listen('document-changed', (p) => {
        if (stopped || session !== this.session) return;
        if (p.shared) {
          if (sharedDoc === undefined) sharedDoc = p.docId;
        } else if (sharedDoc !== undefined && p.docId !== sharedDoc) {
          // Another song replaced the shared one.
          this.stopSharing();
          return;
        }
        this.pump();
      })
      .then((u) => {
        if (stopped) u();
        else unlisten = u;
      });
    const pump = setInterval(() => this.pump(), PUMP_MS);
    const audio = setInterval(() => this.syncAudio(), AUDIO_MS);
    this.stopPump = () => {
      stopped = true;
      unlisten?.();
      clearInterval(pump);
      clearInterval(audio);
    };
  }
}
