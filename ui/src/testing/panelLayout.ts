// A stand-in for the browser's layout of plug-in panels, for jsdom (which lays nothing out): a
// window `viewport` pixels tall, scrolled by `scrollTo`, in which the panel's control lists are
// `width` wide, the first `listTop` below the window's top and each next one `listGap` below
// the one before, with `gap` pixels between their controls and rows, and whose controls have the
// sizes given by their kind. Only the boxes the panel measures are given sizes (the lists counted
// within `root`, the whole page by default), and a list out of the page has none and no gaps, as
// in a browser; a box styled to scroll (inline) fills the window. The page gets a ResizeObserver
// that reports when `resize` says so.

export interface FakeSize {
  width: number;
  height: number;
}

export interface FakePanelLayout {
  /** Scrolls the window to `top` and tells the page, as a user's scrolling does. */
  scrollTo(top: number): void;
  /** Tells every observer of sizes that its boxes changed. */
  resize(): void;
  restore(): void;
}

export function fakePanelLayout(opts: { viewport: number; width: number; sizes: Record<string, FakeSize>; listTop?: number; listGap?: number; gap?: number; root?: ParentNode }): FakePanelLayout {
  const listTop = opts.listTop ?? 100;
  const listGap = opts.listGap ?? 100_000;
  let scrolled = 0;
  const rect = (top: number, width: number, height: number) => ({ x: 0, y: top, top, left: 0, width, height, right: width, bottom: top + height, toJSON: () => ({}) }) as DOMRect;
  const original = Element.prototype.getBoundingClientRect;
  const computed = window.getComputedStyle;
  window.getComputedStyle = function (el: Element, pseudo?: string | null) {
    const style = computed.call(window, el, pseudo);
    if (!el.classList.contains('plugin-panel-controls')) return style;
    const gap = document.contains(el) ? `${opts.gap ?? 0}px` : '';
    return new Proxy(style, { get: (target, name) => (name === 'columnGap' || name === 'rowGap' ? gap : Reflect.get(target, name)) });
  };
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const root = opts.root ?? document;
    // A scrolling box (one styled so inline) fills the window.
    if (this instanceof HTMLElement && this.style.overflowY === 'auto' && document.contains(this)) return rect(0, opts.width, opts.viewport);
    if (this.classList.contains('plugin-panel-controls') && root.contains(this) && document.contains(this)) {
      const k = [...root.querySelectorAll('.plugin-panel-controls')].indexOf(this);
      return rect(listTop + k * listGap - scrolled, opts.width, 0);
    }
    if (this.classList.contains('plugin-panel-control') && root.contains(this)) {
      const size = opts.sizes[this.getAttribute('data-kind') ?? ''] ?? opts.sizes.default!;
      return rect(0, size.width, size.height);
    }
    return original.call(this);
  };
  const height = window.innerHeight;
  window.innerHeight = opts.viewport;
  const had = Object.prototype.hasOwnProperty.call(globalThis, 'ResizeObserver');
  const before = (globalThis as { ResizeObserver?: unknown }).ResizeObserver;
  const observers = new Set<() => void>();
  (globalThis as { ResizeObserver?: unknown }).ResizeObserver = class {
    private readonly told: () => void;
    constructor(callback: () => void) {
      this.told = () => callback();
      observers.add(this.told);
    }
    observe() {}
    unobserve() {}
    disconnect() {
      observers.delete(this.told);
    }
  };
  return {
    scrollTo(top: number) {
      scrolled = top;
      document.dispatchEvent(new Event('scroll'));
    },
    resize() {
      for (const told of [...observers]) told();
    },
    restore() {
      Element.prototype.getBoundingClientRect = original;
      window.getComputedStyle = computed;
      window.innerHeight = height;
      if (had) (globalThis as { ResizeObserver?: unknown }).ResizeObserver = before;
      else delete (globalThis as { ResizeObserver?: unknown }).ResizeObserver;
    },
  };
}
