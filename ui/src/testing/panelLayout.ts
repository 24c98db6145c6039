// A stand-in for the browser's layout of plug-in panels, for jsdom (which lays nothing out): a
// window `viewport` pixels tall, scrolled by `scrollTo`, in which the panel's control lists are
// `width` wide, the first `listTop` below the window's top and each next one `listGap` below
// the one before, and whose controls have the sizes given by their kind. Only the boxes the panel
// measures are given sizes (the lists counted within `root`, the whole page by default); the page
// gets a ResizeObserver that never reports.

export interface FakeSize {
  width: number;
  height: number;
}

export interface FakePanelLayout {
  /** Scrolls the window to `top` and tells the page, as a user's scrolling does. */
  scrollTo(top: number): void;
  restore(): void;
}

export function fakePanelLayout(opts: { viewport: number; width: number; sizes: Record<string, FakeSize>; listTop?: number; listGap?: number; root?: ParentNode }): FakePanelLayout {
  const listTop = opts.listTop ?? 100;
  const listGap = opts.listGap ?? 100_000;
  let scrolled = 0;
  const rect = (top: number, width: number, height: number) => ({ x: 0, y: top, top, left: 0, width, height, right: width, bottom: top + height, toJSON: () => ({}) }) as DOMRect;
  const original = Element.prototype.getBoundingClientRect;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const root = opts.root ?? document;
    if (this.classList.contains('plugin-panel-controls') && root.contains(this)) {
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
  (globalThis as { ResizeObserver?: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  return {
    scrollTo(top: number) {
      scrolled = top;
      document.dispatchEvent(new Event('scroll'));
    },
    restore() {
      Element.prototype.getBoundingClientRect = original;
      window.innerHeight = height;
      if (had) (globalThis as { ResizeObserver?: unknown }).ResizeObserver = before;
      else delete (globalThis as { ResizeObserver?: unknown }).ResizeObserver;
    },
  };
}
