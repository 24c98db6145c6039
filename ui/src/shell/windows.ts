// The secondary windows: what each is, how the main window opens, docks and closes them, and
// what the score and mixer windows do for themselves.

import type { WindowCreateArgs } from '../wire/bridge';
import { CHANNEL, follow, readOpenAnnouncement, send } from './channel';
import { errorText, type Shell } from './client';
import {
  placeScoreWindow,
  readScoreWindowState,
  writeScoreWindowState,
  type ScoreWindowState,
} from './placement';
import { Subscriptions } from './subscriptions';

/** What a studio window is: the main window, or the arrangement or mixer window. */
export type StudioRole = 'main' | 'arrangement' | 'mixer';

export type SecondaryLabel = 'arrangement' | 'mixer' | 'plugin-browser';

interface WindowKind {
  fragment: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  dragDrop: boolean;
  failure: string;
}

export const WINDOW_TABLE: Record<SecondaryLabel, WindowKind> = {
  arrangement: {
    fragment: '#arrangement',
    title: 'Score & Arrangement · Tunvale',
    width: 1280,
    height: 820,
    minWidth: 640,
    minHeight: 360,
    dragDrop: true,
    failure: 'The score window could not open: ',
  },
  mixer: {
    fragment: '#mixer',
    title: 'Mixer · Tunvale',
    width: 1100,
    height: 460,
    minWidth: 480,
    minHeight: 260,
    dragDrop: true,
    failure: 'The mixer window could not open: ',
  },
  'plugin-browser': {
    fragment: '#plugin-browser',
    title: 'Plugins · Tunvale',
    width: 460,
    height: 760,
    minWidth: 320,
    minHeight: 400,
    dragDrop: false,
    failure: 'The plugin browser window could not open: ',
  },
};

/** The arguments a secondary window is created with. */
export function windowCreateArgs(label: SecondaryLabel, visible: boolean): WindowCreateArgs {
  const kind = WINDOW_TABLE[label];
  return {
    label,
    url: `index.html${kind.fragment}`,
    title: kind.title,
    width: kind.width,
    height: kind.height,
    minWidth: kind.minWidth,
    minHeight: kind.minHeight,
    visible,
    dragDrop: kind.dragDrop,
  };
}

/** The text shown when a window could not open. */
export function openFailureText(label: SecondaryLabel, failure: unknown): string {
  const reason = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : errorText(failure);
  return WINDOW_TABLE[label].failure + reason;
}

export const DOCK_DESTROY_DELAY_MS = 1500;

export interface SecondaryWindowsState {
  scoreOpen: boolean;
  mixerOpen: boolean;
}

/**
 * The main window's keeper of the score, mixer and plug-in browser windows: it opens them (one
 * request at a time per window), records whether they are open from their own announcements,
 * and docks or closes them.
 */
export class SecondaryWindows {
  private state: SecondaryWindowsState = { scoreOpen: false, mixerOpen: false };
  private opening = new Set<SecondaryLabel>();
  private readonly subs = new Subscriptions();
  private readonly changed = new Set<(state: SecondaryWindowsState) => void>();

  constructor(
    private readonly shell: Shell,
    private readonly storage: Storage,
    private readonly showError: (text: string) => void,
  ) {}

  get current(): SecondaryWindowsState {
    return this.state;
  }

  subscribe(listener: (state: SecondaryWindowsState) => void): () => void {
    this.changed.add(listener);
    return () => this.changed.delete(listener);
  }

  private set(patch: Partial<SecondaryWindowsState>): void {
    const next = { ...this.state, ...patch };
    if (next.scoreOpen === this.state.scoreOpen && next.mixerOpen === this.state.mixerOpen) return;
    this.state = next;
    for (const listener of [...this.changed]) listener(next);
  }

  private record(label: SecondaryLabel, open: boolean): void {
    if (label === 'arrangement') this.set({ scoreOpen: open });
    else if (label === 'mixer') this.set({ mixerOpen: open });
  }

  /**
   * At start: marks the score popped out when its window exists, else opens it again when it was
   * popped out; marks the mixer open when its window exists; follows both windows' announcements
   * and the page's mixer toggle.
   */
  async start(win: Window = window): Promise<void> {
    this.subs.add(
      follow(this.shell, CHANNEL.arrangementWindow, this.subs.guard((data) => {
        const open = readOpenAnnouncement(data);
        if (open !== null) this.set({ scoreOpen: open });
      })),
    );
    this.subs.add(
      follow(this.shell, CHANNEL.mixerWindow, this.subs.guard((data) => {
        const open = readOpenAnnouncement(data);
        if (open !== null) this.set({ mixerOpen: open });
      })),
    );
    const toggle = () => void this.toggleMixer();
    win.addEventListener('tunvale-mixer-window-toggle', toggle);
    this.subs.add(Promise.resolve(() => win.removeEventListener('tunvale-mixer-window-toggle', toggle)));

    const [scoreExists, mixerExists] = await Promise.all([
      this.shell.windowExists('arrangement').catch(() => false),
      this.shell.windowExists('mixer').catch(() => false),
    ]);
    if (this.subs.gone) return;
    if (mixerExists) this.set({ mixerOpen: true });
    if (scoreExists) this.set({ scoreOpen: true });
    else if (readScoreWindowState(this.storage).poppedOut) await this.open('arrangement');
  }

  stop(): void {
    this.subs.dispose();
  }

  /** Opens the window, or focuses it when it exists. */
  async open(label: SecondaryLabel): Promise<void> {
    if (label !== 'plugin-browser' && this.opening.has(label)) return;
    this.opening.add(label);
    try {
      const exists = await this.shell.windowExists(label).catch(() => false);
      if (exists) {
        await this.shell.setFocus(label).catch(() => null);
        if (label === 'arrangement') this.record(label, true);
        return;
      }
      const visible = label !== 'arrangement' || !readScoreWindowState(this.storage).bounds;
      const destroyed = await this.shell.onWindowDestroyed((gone) => {
        if (gone === label) {
          this.record(label, false);
          destroyed();
        }
      });
      try {
        await this.shell.createWindow(windowCreateArgs(label, visible));
      } catch (failure) {
        destroyed();
        if (label !== 'plugin-browser') this.record(label, false);
        if (label === 'arrangement') writeScoreWindowState(this.storage, { poppedOut: false });
        this.showError(openFailureText(label, failure));
        return;
      }
      this.record(label, true);
      if (label === 'arrangement') writeScoreWindowState(this.storage, { poppedOut: true });
    } finally {
      this.opening.delete(label);
    }
  }

  /** Puts the score back into the main window. */
  dockScore(): void {
    this.set({ scoreOpen: false });
    writeScoreWindowState(this.storage, { poppedOut: false });
    send(this.shell, CHANNEL.arrangementDock);
    this.destroyLater('arrangement');
  }

  /** Closes the mixer window. */
  closeMixer(): void {
    this.set({ mixerOpen: false });
    send(this.shell, CHANNEL.mixerClose);
    this.destroyLater('mixer');
  }

  /** Opens the mixer window when closed, closes it when open. */
  async toggleMixer(): Promise<void> {
    if (this.state.mixerOpen) this.closeMixer();
    else await this.open('mixer');
  }

  private destroyLater(label: SecondaryLabel): void {
    setTimeout(() => {
      this.shell
        .windowExists(label)
        .then((exists) => (exists ? this.shell.destroy(label) : null))
        .catch(() => null);
    }, DOCK_DESTROY_DELAY_MS);
  }
}

export const GEOMETRY_SAVE_DELAY_MS = 400;

/** The page event by which the score window's own views ask it to dock (its "⇲" and View menu). */
export const SCORE_DOCK_REQUEST = 'tunvale-score-dock';

/**
 * What the score window does for itself: places and shows itself, announces that it is open,
 * saves its geometry 400 ms after the last move or resize, and on a close request or a dock
 * message (once) saves, stores that it is docked and announces {open: false}; after a dock
 * message it destroys itself.
 */
export async function runScoreWindow(shell: Shell, storage: Storage): Promise<() => void> {
  const subs = new Subscriptions();
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let ended = false;

  const saveGeometry = async (): Promise<void> => {
    try {
      const maximized = await shell.isMaximized();
      const monitor = await shell.currentMonitor().catch(() => null);
      const fields: Partial<ScoreWindowState> = { maximized };
      if (monitor && typeof monitor.name === 'string') {
        fields.monitor = { name: monitor.name, x: monitor.x, y: monitor.y, width: monitor.width, height: monitor.height };
      }
      if (!maximized) {
        const [position, size] = await Promise.all([shell.outerPosition(), shell.outerSize()]);
        fields.bounds = { x: position.x, y: position.y, width: size.width, height: size.height };
      }
      writeScoreWindowState(storage, fields);
    } catch {
      // A window that is going away may not answer; the last saved geometry stays.
    }
  };

  const end = async (destroy: boolean): Promise<void> => {
    if (ended) return;
    ended = true;
    if (saveTimer !== null) clearTimeout(saveTimer);
    await saveGeometry();
    writeScoreWindowState(storage, { poppedOut: false });
    send(shell, CHANNEL.arrangementWindow, { open: false });
    if (destroy) await shell.destroy().catch(() => null);
  };

  try {
    const state = readScoreWindowState(storage);
    if (state.bounds) {
      const [monitors, primary] = await Promise.all([
        shell.availableMonitors().catch(() => []),
        shell.primaryMonitor().catch(() => null),
      ]);
      const place = placeScoreWindow(state, Array.isArray(monitors) ? monitors : [], primary);
      if (place) {
        await shell.setPosition(place.x, place.y);
        await shell.setSize(place.width, place.height);
      }
      if (state.maximized) await shell.maximize();
    }
  } catch {
    // Placing may fail; the window is shown wherever it is.
  }
  await shell.show().catch(() => null);
  send(shell, CHANNEL.arrangementWindow, { open: true });

  const scheduleSave = () => {
    if (ended) return;
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void saveGeometry();
    }, GEOMETRY_SAVE_DELAY_MS);
  };
  subs.add(shell.onMoved(scheduleSave));
  subs.add(shell.onResized(scheduleSave));
  subs.add(shell.onCloseRequested(() => end(false)));
  subs.add(follow(shell, CHANNEL.arrangementDock, () => void end(true)));
  const dock = () => void end(true);
  window.addEventListener(SCORE_DOCK_REQUEST, dock);

  return () => {
    if (saveTimer !== null) clearTimeout(saveTimer);
    window.removeEventListener(SCORE_DOCK_REQUEST, dock);
    subs.dispose();
  };
}

/**
 * What the mixer window does for itself: announces {open: true} at start and, once, {open: false}
 * when it is asked to close (a close request or the main window's close message), destroying
 * itself after the message.
 */
export function runMixerWindow(shell: Shell): () => void {
  const subs = new Subscriptions();
  let ended = false;
  const end = async (destroy: boolean): Promise<void> => {
    if (ended) return;
    ended = true;
    send(shell, CHANNEL.mixerWindow, { open: false });
    if (destroy) await shell.destroy().catch(() => null);
  };
  send(shell, CHANNEL.mixerWindow, { open: true });
  // A close request ends in the window's destruction by the shell client once the handlers ran.
  subs.add(shell.onCloseRequested(() => end(false)));
  subs.add(follow(shell, CHANNEL.mixerClose, () => void end(true)));
  return () => subs.dispose();
}
