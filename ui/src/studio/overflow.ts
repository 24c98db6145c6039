// The control bar never wraps: when it is too narrow it first turns compact, then moves its
// items into the "More" panel, least important first, until the rest fits. Each item lives in a
// host element that sits in its slot in the bar or in the panel.

export interface BarItemEntry {
  id: string;
  priority: number;
  label: string;
  host: HTMLElement;
  slot: HTMLElement;
}

/** What the fitting needs of the bar; the DOM controller below gives the real one. */
export interface FitModel {
  /** Whether the bar is laid out on the screen: a hidden bar (the Studio behind another
   * destination) has no width, and a fit measured then would hide every group. */
  shown(): boolean;
  /** Registered items. */
  items(): readonly { id: string; priority: number }[];
  moved(): readonly string[];
  compact(): boolean;
  overflows(): boolean;
  setCompact(on: boolean): void;
  setMoreShown(on: boolean): void;
  restoreAll(): void;
  moveToPanel(id: string): void;
  /** Puts a moved item back into its slot in the bar. */
  restore(id: string): void;
  updateGroups(): void;
}

/** One measurement: back to the full bar, then compact, then the fewest items into More, by
 * priority, that let the rest fit.
 *
 * Each check lays out the page, which in a large song costs a millisecond or more, so the
 * search for the number of items to move starts from the number the last fit moved (a control
 * coming or going, or a small resize, changes it by one or two) and walks from there, instead
 * of checking after every item from the first. The bar only narrows as items leave it, so the
 * walk ends at the same number as checking from the first would. */
export function fitBar(model: FitModel): void {
  if (!model.shown()) return;
  const guess = model.moved().length;
  if (guess === 0 && !model.compact() && !model.overflows()) return;
  model.restoreAll();
  model.setMoreShown(false);
  model.setCompact(false);
  model.updateGroups();
  if (!model.overflows()) return;
  model.setCompact(true);
  if (!model.overflows()) return;
  model.setMoreShown(true);
  const order = [...model.items()].sort((a, b) => a.priority - b.priority);
  let count = Math.min(guess, order.length);
  for (let i = 0; i < count; i++) model.moveToPanel(order[i]!.id);
  if (model.overflows()) {
    // Too few: move more until the rest fits.
    while (count < order.length) {
      model.moveToPanel(order[count++]!.id);
      if (!model.overflows()) break;
    }
  } else {
    // Perhaps too many: bring items back while the bar still fits without them.
    while (count > 0) {
      const last = order[count - 1]!.id;
      model.restore(last);
      if (model.overflows()) {
        model.moveToPanel(last);
        break;
      }
      count--;
    }
  }
  model.updateGroups();
}

export function moreLabel(count: number): string {
  return `More controls (${count})`;
}

export function moreTitle(count: number): string {
  return `More: ${count === 1 ? "one control that doesn't" : `${count} controls that don't`} fit in a window this narrow. Widen the window to bring them back.`;
}

/** Inside these, changes (30 times a second) do not ask for a new measurement. */
const QUIET = '.position, .cpu-meter, .tempo, .bar-more';

function visibleWidth(el: Element): boolean {
  return el.getBoundingClientRect().width > 0;
}

/** The bar's right edge less its padding, against the last child with a visible width. */
export function barOverflows(bar: HTMLElement): boolean {
  const children = [...bar.children].filter(visibleWidth);
  const last = children[children.length - 1];
  if (!last) return false;
  const rect = bar.getBoundingClientRect();
  const padding = Number.parseFloat(getComputedStyle(bar).paddingRight) || 0;
  return last.getBoundingClientRect().right > rect.right - padding + 0.5;
}

export interface OverflowView {
  /** The More control's moved count changed. */
  onChange(count: number): void;
}

export class OverflowController {
  private readonly entries = new Map<string, BarItemEntry>();
  private movedIds: string[] = [];
  private frame: number | null = null;
  private bar: HTMLElement | null = null;
  private panel: HTMLElement | null = null;
  private more: HTMLElement | null = null;
  private observers: Array<{ disconnect(): void; takeRecords?(): unknown }> = [];
  private mutations: MutationObserver | null = null;
  /** The test seam for the overflow check. */
  overflowCheck: (bar: HTMLElement) => boolean = barOverflows;

  constructor(private readonly view: OverflowView) {}

  register(entry: BarItemEntry): void {
    this.entries.set(entry.id, entry);
    this.schedule();
  }

  unregister(id: string): void {
    this.entries.delete(id);
    this.movedIds = this.movedIds.filter((m) => m !== id);
    this.schedule();
  }

  get moved(): readonly string[] {
    return this.movedIds;
  }

  attach(bar: HTMLElement, panel: HTMLElement, more: HTMLElement): () => void {
    this.bar = bar;
    this.panel = panel;
    this.more = more;
    if (typeof ResizeObserver !== 'undefined') {
      const resize = new ResizeObserver(() => this.measure());
      resize.observe(bar);
      this.observers.push(resize);
    }
    if (typeof MutationObserver !== 'undefined') {
      this.mutations = new MutationObserver((records) => {
        if (records.some((r) => !(r.target instanceof Element ? r.target : r.target.parentElement)?.closest(QUIET))) this.schedule();
      });
      this.mutations.observe(bar, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['hidden'] });
      const root = new MutationObserver(() => this.schedule());
      root.observe(document.documentElement, { attributes: true, attributeFilter: ['style', 'class', 'data-density'] });
      this.observers.push(this.mutations, root);
    }
    void document.fonts?.ready.then(() => this.schedule());
    this.schedule();
    return () => {
      for (const o of this.observers.splice(0)) o.disconnect();
      this.mutations = null;
      if (this.frame !== null) cancelAnimationFrame(this.frame);
      this.frame = null;
      this.bar = null;
    };
  }

  schedule(): void {
    if (this.frame !== null || typeof requestAnimationFrame === 'undefined') return;
    this.frame = requestAnimationFrame(() => {
      this.frame = null;
      this.measure();
    });
  }

  measure(): void {
    const bar = this.bar;
    const panel = this.panel;
    if (!bar || !panel) return;
    const focused = document.activeElement;
    const before = this.movedIds.length;
    const model: FitModel = {
      shown: () => bar.isConnected && bar.getClientRects().length > 0 && visibleWidth(bar),
      items: () => [...this.entries.values()],
      moved: () => this.movedIds,
      compact: () => bar.classList.contains('compact'),
      overflows: () => this.overflowCheck(bar),
      setCompact: (on) => bar.classList.toggle('compact', on),
      setMoreShown: (on) => {
        if (this.more) this.more.hidden = !on;
      },
      restoreAll: () => {
        for (const id of this.movedIds) {
          const entry = this.entries.get(id);
          if (entry) entry.slot.appendChild(entry.host);
        }
        this.movedIds = [];
      },
      moveToPanel: (id) => {
        const entry = this.entries.get(id);
        if (!entry) return;
        panel.appendChild(entry.host);
        this.movedIds.push(id);
      },
      restore: (id) => {
        const entry = this.entries.get(id);
        if (!entry || !this.movedIds.includes(id)) return;
        entry.slot.appendChild(entry.host);
        this.movedIds = this.movedIds.filter((m) => m !== id);
      },
      updateGroups: () => {
        for (const group of bar.querySelectorAll<HTMLElement>('.bar-group')) group.classList.remove('bar-empty');
        for (const group of bar.querySelectorAll<HTMLElement>('.bar-group')) {
          const shown = [...group.querySelectorAll(':scope > :not(.bar-label), :scope .bar-item > *')].some(visibleWidth);
          group.classList.toggle('bar-empty', !shown);
        }
      },
    };
    fitBar(model);
    // Our own moves are not changes to measure again.
    this.mutations?.takeRecords();
    if (focused instanceof HTMLElement && focused !== document.activeElement && focused.isConnected && visibleWidth(focused)) focused.focus({ preventScroll: true });
    if (before !== this.movedIds.length || this.movedIds.length === 0) this.view.onChange(this.movedIds.length);
  }
}
