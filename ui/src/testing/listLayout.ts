// A stand-in for the browser's layout of a windowed list, for jsdom (which lays nothing out): the
// box matched by `scroller` clips and scrolls on `axis` and shows `viewport` px from the window's
// start; the list matched by `list` (a selector, or a function that finds it) starts `listStart` px into its scrolled content; the list's
// items and spacers lie one after the other along the axis, `gap` px apart, each item as big as
// `size` says and each spacer as its style says. Other boxes keep jsdom's (empty) ones.

export interface FakeListLayout {
  /** Scrolls the box to `at` and tells the page, as a user's scrolling does. */
  scrollTo(at: number): void;
  /** Where the box is scrolled to. */
  scrolled(): number;
  /** The item elements that meet the shown part, in order. */
  shown(): HTMLElement[];
  restore(): void;
}

export function fakeListLayout(opts: { scroller: string; list: string | (() => Element | null | undefined); viewport: number; listStart?: number; gap?: number; axis?: 'x' | 'y'; size(item: HTMLElement): number }): FakeListLayout {
  const axis = opts.axis ?? 'y';
  const listStart = opts.listStart ?? 0;
  const gap = opts.gap ?? 0;
  let scrolled = 0;
  const cross = 1000;
  const rect = (start: number, size: number) => {
    const [left, top, width, height] = axis === 'y' ? [0, start, cross, size] : [start, 0, size, cross];
    return { x: left, y: top, left, top, width, height, right: left + width, bottom: top + height, toJSON: () => ({}) } as DOMRect;
  };
  const sizeOf = (el: HTMLElement) => {
    if (!el.hasAttribute('data-window-spacer')) return opts.size(el);
    const cell = el.querySelector<HTMLElement>('[style]') ?? el;
    return parseFloat(axis === 'y' ? el.style.height || cell.style.height : el.style.width || cell.style.width) || 0;
  };
  // The layout is worked out once for each state of the page, as a browser's is: every box read
  // between two changes of the document comes from one walk of the list (a windowed list reads
  // all its drawn items after each draw, and reading each by walking the items before it made a
  // scroll cost the square of the rows drawn). Any change to the document makes the next read walk
  // again; its records are taken at each read, so a change made in the same task counts as well.
  // `size` answers from the item's element alone, so nothing else can move a box.
  interface Placed {
    scroller: HTMLElement | null;
    list: HTMLElement | null;
    /** Each item's and spacer's start along the axis (unscrolled, the list starting at `listStart`) and size. */
    boxes: Map<Element, { start: number; size: number }>;
    extent: number;
  }
  let placed: Placed | null = null;
  const watcher = new MutationObserver(() => (placed = null));
  watcher.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const layoutNow = (): Placed => {
    if (watcher.takeRecords().length > 0) placed = null;
    if (placed) return placed;
    const scroller = document.querySelector<HTMLElement>(opts.scroller);
    const list = typeof opts.list === 'string' ? document.querySelector<HTMLElement>(opts.list) : ((opts.list() as HTMLElement | null | undefined) ?? null);
    const boxes = new Map<Element, { start: number; size: number }>();
    let at = listStart;
    if (list) {
      for (let c = list.firstElementChild; c; c = c.nextElementSibling) {
        if (!(c instanceof HTMLElement) || !(c.hasAttribute('data-window-item') || c.hasAttribute('data-window-spacer'))) continue;
        if (boxes.size > 0) at += gap;
        const size = sizeOf(c);
        boxes.set(c, { start: at, size });
        at += size;
      }
    }
    placed = { scroller, list, boxes, extent: list ? at : 0 };
    return placed;
  };
  const scrollerEl = () => layoutNow().scroller;
  const listEl = () => layoutNow().list;
  const extent = () => layoutNow().extent;
  const original = Element.prototype.getBoundingClientRect;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    if (!(this instanceof HTMLElement) || !document.contains(this)) return original.call(this);
    const { scroller, list, boxes, extent } = layoutNow();
    if (this === scroller) return rect(0, opts.viewport);
    if (this === list) return rect(listStart - scrolled, Math.max(1, extent - listStart));
    const box = boxes.get(this);
    if (box) return rect(box.start - scrolled, box.size);
    return original.call(this);
  };
  const computed = window.getComputedStyle;
  window.getComputedStyle = function (el: Element, pseudo?: string | null) {
    const style = computed.call(window, el, pseudo);
    const clips = el === scrollerEl();
    const list = el === listEl();
    if (!clips && !list) return style;
    return new Proxy(style, {
      get: (target, name) => {
        if (clips && (name === (axis === 'y' ? 'overflowY' : 'overflowX') || name === 'overflow')) return 'auto';
        if (list && (name === 'rowGap' || name === 'columnGap')) return `${gap}px`;
        return Reflect.get(target, name);
      },
    });
  };
  const pos = axis === 'y' ? 'scrollTop' : 'scrollLeft';
  const whole = axis === 'y' ? 'scrollHeight' : 'scrollWidth';
  const client = axis === 'y' ? 'clientHeight' : 'clientWidth';
  const own = <K extends string>(name: K, get: (el: HTMLElement) => number | undefined, set?: (el: HTMLElement, v: number) => boolean) => {
    const before = Object.getOwnPropertyDescriptor(Element.prototype, name) ?? Object.getOwnPropertyDescriptor(HTMLElement.prototype, name);
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true,
      get(this: HTMLElement) {
        return get(this) ?? before?.get?.call(this) ?? 0;
      },
      set(this: HTMLElement, v: number) {
        if (!set?.(this, v)) before?.set?.call(this, v);
      },
    });
    return () => {
      delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
    };
  };
  const clamp = (v: number) => Math.max(0, Math.min(v, Math.max(0, extent() - opts.viewport)));
  const undo = [
    own(
      pos,
      (el) => (el === scrollerEl() ? scrolled : undefined),
      (el, v) => {
        if (el !== scrollerEl()) return false;
        const next = clamp(v);
        if (next !== scrolled) {
          scrolled = next;
          el.dispatchEvent(new Event('scroll'));
        }
        return true;
      },
    ),
    own(whole, (el) => (el === scrollerEl() ? extent() : undefined)),
    own(client, (el) => (el === scrollerEl() ? opts.viewport : undefined)),
  ];
  const innerBefore = axis === 'y' ? window.innerHeight : window.innerWidth;
  if (axis === 'y') window.innerHeight = opts.viewport * 4;
  else window.innerWidth = opts.viewport * 4;
  const scrollIntoView = Element.prototype.scrollIntoView;
  Element.prototype.scrollIntoView = function (this: Element) {
    const s = scrollerEl();
    if (!s || !(this instanceof HTMLElement)) return;
    const r = this.getBoundingClientRect();
    const start = axis === 'y' ? r.top : r.left;
    const end = axis === 'y' ? r.bottom : r.right;
    if (start < 0) s[pos] = scrolled + start;
    else if (end > opts.viewport) s[pos] = scrolled + end - opts.viewport;
  };
  return {
    scrollTo(at: number) {
      const s = scrollerEl();
      if (s) s[pos] = at;
    },
    scrolled: () => scrolled,
    shown() {
      const shown: HTMLElement[] = [];
      for (const [c, box] of layoutNow().boxes) {
        if (c instanceof HTMLElement && c.hasAttribute('data-window-item') && box.start + box.size - scrolled > 0 && box.start - scrolled < opts.viewport) shown.push(c);
      }
      return shown;
    },
    restore() {
      watcher.disconnect();
      Element.prototype.getBoundingClientRect = original;
      window.getComputedStyle = computed;
      Element.prototype.scrollIntoView = scrollIntoView;
      for (const u of undo) u();
      if (axis === 'y') window.innerHeight = innerBefore;
      else window.innerWidth = innerBefore;
    },
  };
}
