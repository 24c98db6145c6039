// The main window's destinations and the page events that move between them.

export const DESTINATIONS = ['Studio', 'Library', 'Artists', 'Community'] as const;
export type Destination = (typeof DESTINATIONS)[number];

export function isDestination(value: unknown): value is Destination {
  return typeof value === 'string' && (DESTINATIONS as readonly string[]).includes(value);
}

export interface ForumRef {
  id: string;
  title: string;
}

let pendingForum: ForumRef | null = null;

/** Asks the app shell to show a destination. */
export function navigate(to: Destination, win: Window = window): void {
  win.dispatchEvent(new CustomEvent('tunvale-navigate', { detail: to }));
}

/** "Send feedback…": opens the help forum in the Community destination. */
export function sendFeedback(win: Window = window): void {
  const forum: ForumRef = { id: 'help', title: 'Help and bug reports' };
  pendingForum = forum;
  navigate('Community', win);
  win.dispatchEvent(new CustomEvent('tunvale-hub-forum', { detail: forum }));
}

/** The forum the Community view is to open when it mounts; taking it clears it. */
export function takePendingForum(): ForumRef | null {
  const forum = pendingForum;
  pendingForum = null;
  return forum;
}
