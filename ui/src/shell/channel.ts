// The window-to-window channel: every message is a shell event sent to all windows whose payload
// is {from: the sender's label, data}. Receivers drop payloads that are not objects, that carry
// no sender, and those they sent themselves.

import type { Shell, Unlisten } from './client';

export const CHANNEL = {
  cursor: 'tunvale-cursor',
  cursorAsk: 'tunvale-cursor-ask',
  transportSettings: 'tunvale-transport-settings',
  mixChanged: 'tunvale-mix-changed',
  theme: 'tunvale-theme',
  arrangementWindow: 'tunvale-arrangement-window',
  arrangementDock: 'tunvale-arrangement-dock',
  exit: 'tunvale-exit',
  mixerWindow: 'tunvale-mixer-window',
  mixerClose: 'tunvale-mixer-close',
  newSong: 'tunvale-new-song',
  shareLive: 'tunvale-share-live',
} as const;

export type ChannelName = (typeof CHANNEL)[keyof typeof CHANNEL];

export interface ChannelMessage {
  from: string;
  data: unknown;
}

/** Applies the receiver rules to a payload; null when the receiver must drop it. */
export function acceptChannelPayload(payload: unknown, ownLabel: string): ChannelMessage | null {
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const record = payload as Record<string, unknown>;
  if (typeof record.from !== 'string') return null;
  if (record.from === ownLabel) return null;
  return { from: record.from, data: Object.prototype.hasOwnProperty.call(record, 'data') ? record.data : null };
}

/** Sends a channel message to every window; failures are ignored. */
export function send(shell: Shell, name: ChannelName, data: unknown = null): void {
  shell.emit(name, { from: shell.label, data }).catch(() => {});
}

/** Follows a channel with the receiver rules applied. */
export function follow(shell: Shell, name: ChannelName, handler: (data: unknown, from: string) => void): Promise<Unlisten> {
  return shell.listen(name, (event) => {
    const message = acceptChannelPayload(event.payload, shell.label);
    if (message) handler(message.data, message.from);
  });
}

// The cursor message ----------------------------------------------------------------------

export interface CursorPlace {
  track: number;
  s: number;
  g: number;
}

export interface CursorMessage {
  cursor: CursorPlace;
  selection: { anchor: unknown; focus: unknown } | null;
  docId: number | null;
}

function readPlace(value: unknown): CursorPlace | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const fields = [v.track, v.s, v.g];
  if (!fields.every((n) => typeof n === 'number' && Number.isFinite(n))) return null;
  return { track: v.track as number, s: v.s as number, g: v.g as number };
}

/**
 * Reads a `tunvale-cursor` message for a receiver: null when it is to be ignored (the receiver
 * plays, the cursor is missing, or both documents are named and differ). Clamping the cursor to
 * the receiver's song is the tab editor's part.
 */
export function acceptCursorMessage(
  data: unknown,
  receiver: { playing: boolean; docId: number | null },
): CursorMessage | null {
  if (receiver.playing) return null;
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return null;
  const d = data as Record<string, unknown>;
  const cursor = readPlace(d.cursor);
  if (!cursor) return null;
  const docId = typeof d.docId === 'number' ? d.docId : null;
  if (docId !== null && receiver.docId !== null && docId !== receiver.docId) return null;
  let selection: CursorMessage['selection'] = null;
  if (d.selection !== null && typeof d.selection === 'object' && !Array.isArray(d.selection)) {
    const s = d.selection as Record<string, unknown>;
    if ('anchor' in s && 'focus' in s) selection = { anchor: s.anchor, focus: s.focus };
  }
  return { cursor, selection, docId };
}

/** The `{open}` announcement of the score and mixer windows; null for anything else. */
export function readOpenAnnouncement(data: unknown): boolean | null {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return null;
  const open = (data as Record<string, unknown>).open;
  return typeof open === 'boolean' ? open : null;
}
