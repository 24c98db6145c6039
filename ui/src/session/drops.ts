// What a drop on a slot carries: a sample's path, or another slot's track and row.

import { DRAG, MAX_PAYLOAD } from '../browser/drag';
import { isRecord } from '../settings/store';

/** The sample path dropped, or "" when there is none or it is too long. */
export function readPath(e: React.DragEvent): string {
  try {
    const text = e.dataTransfer.getData(DRAG.sample);
    return text.length <= MAX_PAYLOAD ? text : '';
  } catch {
    return '';
  }
}

/** The slot dragged here, from the drop's data; null when it carries none of this view's. */
export function readSlotPayload(e: React.DragEvent): { track: string; row: number } | null {
  try {
    const text = e.dataTransfer.getData(DRAG.slot);
    if (text.length > MAX_PAYLOAD) return null;
    // Text another view put on the drop: open JSON, checked member by member.
    const v: unknown = JSON.parse(text);
    if (isRecord(v) && typeof v.trackId === 'string' && typeof v.row === 'number') return { track: v.trackId, row: v.row };
  } catch {
    /* not a slot of this view */
  }
  return null;
}
