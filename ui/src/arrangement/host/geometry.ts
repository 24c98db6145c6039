// What the track host hands to the tab layout (the room its rows take between the tab rows), and
// the measures it takes of the headers it lays over the tab editor.

export const RULER_PX = 40;

/** What the host hands to the tab layout. */
export interface HostInputs {
  folded: boolean[];
  extra: number[];
  /** Index 0 above the first tab row, index g below tab row g − 1; trailing zeros dropped. */
  extraBelow: number[];
  /** The least height of each tab row that its header's mixer and sends need (0: none). */
  headerHeights?: number[];
}

export function sameInputs(a: HostInputs | null, b: HostInputs): boolean {
  const same = (x: readonly unknown[], y: readonly unknown[]) => x.length === y.length && x.every((v, i) => v === y[i]);
  return a !== null && same(a.folded, b.folded) && same(a.extra, b.extra) && same(a.extraBelow, b.extraBelow) && same(a.headerHeights ?? [], b.headerHeights ?? []);
}

/** Rounded heights with the trailing zeros dropped. */
export function gapList(heights: readonly number[]): number[] {
  const out = heights.map((h) => Math.max(0, Math.round(h)));
  while (out.length > 0 && out[out.length - 1] === 0) out.pop();
  return out;
}

/** Room at the top of a tab header for the name and tuning the tab editor draws there. */
const HEADER_TOP_ROOM = 64;

/** The height a tab track's header needs when it shows its mixer or sends; 0 otherwise. */
export function headerNeed(root: HTMLElement | null, id: string): number {
  const block = [...(root?.querySelectorAll<HTMLElement>('.track-header-block') ?? [])].find((b) => b.getAttribute('data-lane') === `tab:${id}`);
  const mix = block?.querySelector<HTMLElement>('.track-header-mix');
  if (!block || !mix) return 0;
  const controls = block.querySelector<HTMLElement>('.track-header-controls');
  return Math.ceil(HEADER_TOP_ROOM + mix.offsetHeight + (controls?.offsetHeight ?? 0) + 16);
}

/** A steady colour per section name. */
export function sectionColour(name: string): string {
  let h = 0;
  for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) % 360;
  return `hsl(${h} 45% 55%)`;
}
