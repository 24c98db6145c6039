// The update check the main window makes by itself, and the playback warnings' list.

import { errorText, type Shell } from '../shell/client';

export const UPDATE_CHECKED_KEY = 'tunvale.updateCheckedAt';
export const DAY_MS = 24 * 60 * 60 * 1000;

/**
 * Whether the automatic check is due: no stored time, an unreadable one, one 24 hours old or more,
 * or one in the future (a clock put back must not silence updates).
 */
export function checkDue(stored: string | null, now: number): boolean {
  if (stored === null) return true;
  const at = Number(stored.trim());
  if (stored.trim() === '' || !Number.isFinite(at)) return true;
  if (at > now) return true;
  return now - at >= DAY_MS;
}

function readStored(storage: Storage | null): string | null {
  try {
    return storage?.getItem(UPDATE_CHECKED_KEY) ?? null;
  } catch {
    return null;
  }
}

/**
 * The quiet check: when due, asks `update_check`, stores the time when updates are set up and
 * downloads a newer version. Every failure gives null; the reply is the downloaded installer.
 */
export async function quietUpdateCheck(shell: Shell, storage: Storage | null, now: number): Promise<{ version: string; path: string } | null> {
  if (!checkDue(readStored(storage), now)) return null;
  try {
    const check = await shell.command('update_check');
    if (!check.configured) return null;
    try {
      storage?.setItem(UPDATE_CHECKED_KEY, String(now));
    } catch {
      // Checked again on the next page.
    }
    if (!check.available) return null;
    const path = await shell.command('update_download');
    return path !== '' ? { version: check.available.version, path } : null;
  } catch {
    return null;
  }
}

/** The warnings to show: without blanks and repeats, in their order. */
export function shownWarnings(warnings: readonly string[]): string[] {
  const out: string[] = [];
  for (const w of warnings) {
    const t = w.trim();
    if (t !== '' && !out.includes(t)) out.push(t);
  }
  return out;
}

export { errorText };
