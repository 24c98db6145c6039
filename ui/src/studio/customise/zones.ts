// The rules of customising a workspace by hand: the three movable parts with their handles, the
// drop zones laid over the window while one is dragged, where each part is now, what a drop or
// Enter does to the layout store, and the "Opens with" choice.

import type { Layout, LayoutStore, MixerPlace } from '../../settings/layout';
import { tabEditorCovers } from '../../settings/layout';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type PartId = 'browser' | 'controlBar' | 'mixer';

export interface Part {
  id: PartId;
  name: string;
  title: string;
}

export const PARTS: readonly Part[] = [
  { id: 'browser', name: 'Browser', title: 'Drag the browser to the other side of the window (Enter moves it there)' },
  { id: 'controlBar', name: 'Control bar', title: 'Drag the control bar to the top or the bottom of the window (Enter moves it there)' },
  {
    id: 'mixer',
    name: 'Mixer',
    title: 'Drag the mixer to the detail view, under the Session, or into its own window (Enter moves it to the next place)',
  },
];

export type ZoneId = 'browser-left' | 'browser-right' | 'bar-top' | 'bar-bottom' | 'mixer-detail' | 'mixer-session' | 'mixer-window';

export const ZONE_LABELS: Record<ZoneId, string> = {
  'browser-left': 'Browser on the left',
  'browser-right': 'Browser on the right',
  'bar-top': 'Control bar at the top',
  'bar-bottom': 'Control bar at the bottom',
  'mixer-detail': 'Mixer in the detail view, under the tracks',
  'mixer-session': "Mixer under the Session's columns",
  'mixer-window': 'Mixer in its own window',
};

/** Each part's zones, in the order Enter walks them. */
export const PART_ZONES: Record<PartId, readonly ZoneId[]> = {
  browser: ['browser-left', 'browser-right'],
  controlBar: ['bar-top', 'bar-bottom'],
  mixer: ['mixer-detail', 'mixer-session', 'mixer-window'],
};

const MIXER_ZONES: Record<MixerPlace, ZoneId> = { detail: 'mixer-detail', session: 'mixer-session', window: 'mixer-window' };

/** What the panel measures: the movable parts shown, the main view (A) and the upper area (U). */
export interface Measured {
  parts: Partial<Record<PartId, Rect>>;
  main: Rect | null;
  upper: Rect | null;
}

export const NOTHING_MEASURED: Measured = { parts: {}, main: null, upper: null };

/** A rectangle that counts: wider and higher than 0. */
export function counts(rect: Rect | null | undefined): rect is Rect {
  return !!rect && rect.width > 0 && rect.height > 0;
}

function sameRect(a: Rect | null | undefined, b: Rect | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

/** Whether two measurements hold the same rectangles. */
export function sameMeasured(a: Measured, b: Measured): boolean {
  return sameRect(a.main, b.main) && sameRect(a.upper, b.upper) && PARTS.every((p) => sameRect(a.parts[p.id], b.parts[p.id]));
}

/** The drop zones' rectangles for the upper area U and the main view A. */
export function zoneRects(upper: Rect, main: Rect): Record<ZoneId, Rect> {
  const strip = Math.min(260, 0.28 * upper.width);
  const twoThirds = (upper.width * 2) / 3;
  return {
    'browser-left': { x: upper.x, y: upper.y, width: strip, height: upper.height },
    'browser-right': { x: upper.x + upper.width - strip, y: upper.y, width: strip, height: upper.height },
    'bar-top': { x: main.x, y: upper.y - 8, width: main.width, height: 64 },
    'bar-bottom': { x: main.x, y: main.y + main.height - 64, width: main.width, height: 64 },
    'mixer-detail': { x: upper.x, y: upper.y + 0.62 * upper.height, width: twoThirds - 8, height: 0.38 * upper.height },
    'mixer-session': { x: upper.x, y: upper.y + 8, width: twoThirds - 8, height: upper.height / 2 },
    'mixer-window': { x: upper.x + twoThirds, y: upper.y + 8, width: upper.width / 3 - 8, height: upper.height - 16 },
  };
}

/** The zone of a part under a point, or null. */
export function zoneAt(zones: Record<ZoneId, Rect>, part: PartId, x: number, y: number): ZoneId | null {
  return PART_ZONES[part].find((id) => {
    const r = zones[id];
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  }) ?? null;
}

/** Where a part is now. */
export function currentZone(part: PartId, layout: Layout): ZoneId {
  switch (part) {
    case 'browser':
      return layout.browserSide === 'right' ? 'browser-right' : 'browser-left';
    case 'controlBar':
      return layout.controlBar === 'bottom' ? 'bar-bottom' : 'bar-top';
    case 'mixer':
      return MIXER_ZONES[layout.mixerPlace];
  }
}

/** Where Enter moves a part: the browser and the bar to the other side, the mixer to its next place. */
export function nextZone(part: PartId, layout: Layout): ZoneId {
  const zones = PART_ZONES[part];
  return zones[(zones.indexOf(currentZone(part, layout)) + 1) % zones.length]!;
}

/** Puts a part in a zone: the browser's side (shown), the bar's edge, the mixer's place (shown). */
export function applyZone(zone: ZoneId, layout: LayoutStore): void {
  switch (zone) {
    case 'browser-left':
    case 'browser-right':
      layout.change({ browserSide: zone === 'browser-left' ? 'left' : 'right', browser: true });
      return;
    case 'bar-top':
    case 'bar-bottom':
      layout.change({ controlBar: zone === 'bar-top' ? 'top' : 'bottom' });
      return;
    default: {
      const place = (Object.keys(MIXER_ZONES) as MixerPlace[]).find((p) => MIXER_ZONES[p] === zone)!;
      layout.setMixerPlace(place);
      if (!layout.mixerShown()) layout.toggleMixer();
    }
  }
}

/** A handle's place: the part's centre less 70 px (at least 4); the bar's 28 px above it at the bottom. */
export function handlePosition(part: PartId, rect: Rect, layout: Layout): { left: number; top: number } {
  const left = Math.max(4, rect.x + rect.width / 2 - 70);
  if (part === 'controlBar') return { left, top: layout.controlBar === 'bottom' ? rect.y - 28 : rect.y + rect.height + 4 };
  return { left, top: rect.y + 4 };
}

// Opens with ------------------------------------------------------------------------------------

export type OpensWith = 'arrangement' | 'session' | 'tab' | 'practice';

export const OPENS_WITH: ReadonlyArray<{ id: OpensWith; label: string; needsSong: boolean }> = [
  { id: 'arrangement', label: 'Arrangement', needsSong: false },
  { id: 'session', label: 'Session', needsSong: true },
  { id: 'tab', label: 'Tab editor (the tab alone)', needsSong: false },
  { id: 'practice', label: 'Practice mode', needsSong: true },
];

/** The shown value: practice mode when open or set, else the session, the tab editor, the arrangement. */
export function opensWith(layout: Layout, practiceOpen: boolean, practiceMode: boolean): OpensWith {
  if (practiceOpen || practiceMode) return 'practice';
  if (layout.view === 'session') return 'session';
  if (tabEditorCovers(layout)) return 'tab';
  return 'arrangement';
}

/** What a choice writes: the layout's view and tab editor, and whether practice mode is on. */
export function opensWithChange(choice: OpensWith): { layout: Pick<Layout, 'view' | 'tabEditor'>; practice: boolean } {
  switch (choice) {
    case 'practice':
      return { layout: { view: 'arrangement', tabEditor: false }, practice: true };
    case 'session':
      return { layout: { view: 'session', tabEditor: false }, practice: false };
    case 'tab':
      return { layout: { view: 'arrangement', tabEditor: true }, practice: false };
    default:
      return { layout: { view: 'arrangement', tabEditor: false }, practice: false };
  }
}

/** The Kelvane toolbar's three states in the bars store. */
export type KelvaneToolbar = 'off' | 'beside' | 'row';

export function kelvaneToolbar(bars: { mainToolbar: boolean; menuRow: boolean }): KelvaneToolbar {
  return !bars.mainToolbar ? 'off' : bars.menuRow ? 'row' : 'beside';
}

export function kelvaneBars(choice: KelvaneToolbar): { mainToolbar: boolean; menuRow?: boolean } {
  return choice === 'off' ? { mainToolbar: false } : { mainToolbar: true, menuRow: choice === 'row' };
}
