// Keeping every window in the main window's theme: the main window announces changes of its
// root's theme, the score and mixer windows fetch the current theme and apply it.

import { CHANNEL, follow, send } from '../shell/channel';
import type { Theme } from '../generated/commands';
import type { Shell } from '../shell/client';
import { Subscriptions } from '../shell/subscriptions';
import { applyTheme } from './applyTheme';

export const THEME_ANNOUNCE_DELAY_MS = 150;

/** Fetches the current theme and applies it; a failed fetch changes nothing. */
export async function applyCurrentTheme(shell: Shell, doc: Document = document): Promise<void> {
  let theme: Theme;
  try {
    theme = await shell.command('theme_current');
  } catch {
    return;
  }
  applyTheme(theme, doc);
}

/** The score and mixer windows: apply the current theme now and after every announcement. */
export function followMainTheme(shell: Shell, doc: Document = document): () => void {
  const subs = new Subscriptions();
  void applyCurrentTheme(shell, doc);
  subs.add(follow(shell, CHANNEL.theme, subs.guard(() => void applyCurrentTheme(shell, doc))));
  return () => subs.dispose();
}

/**
 * The main window: 150 ms after the last change of the root's `data-theme` or `style`
 * attribute, sends the root's `data-theme` (or null) to the other windows.
 */
export function announceThemeChanges(shell: Shell, doc: Document = document): () => void {
  const root = doc.documentElement;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const observer = new MutationObserver(() => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      send(shell, CHANNEL.theme, root.getAttribute('data-theme'));
    }, THEME_ANNOUNCE_DELAY_MS);
  });
  observer.observe(root, { attributes: true, attributeFilter: ['data-theme', 'style'] });
  return () => {
    observer.disconnect();
    if (timer !== null) clearTimeout(timer);
  };
}
