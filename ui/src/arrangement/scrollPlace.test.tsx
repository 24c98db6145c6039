import { act, useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, type Rendered } from '../testing/render';
import { ACROSS_SETTLE, SCROLL_SETTLE_MS, ScrollPlace, useFollowTop } from './scrollPlace';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

/** A layer 100px into the scrolled content (inset on all sides with `stretch`), holding a menu when `menu`. */
function Layer(p: { place: ScrollPlace; stretch?: boolean; menu?: boolean }) {
  const el = useRef<HTMLDivElement | null>(null);
  useFollowTop(p.place, el, () => 100, p.stretch === true);
  return <div ref={el} className="layer">{p.menu ? <div className="menu" role="menu" /> : null}</div>;
}

const styleOf = (el: HTMLElement) => ({ top: el.style.top, bottom: el.style.bottom, transform: el.style.transform, willChange: el.style.willChange });

describe('a layer following the editor\'s scroll', () => {
  it.each([
    {
      name: 'down: moved by a transform while scrolling, by its top once the editor stands still',
      to: [0, 300] as const,
      scrolling: { top: '100px', bottom: '', transform: 'translateY(-300px)', willChange: 'transform' },
      settled: { top: '-200px', bottom: '', transform: '', willChange: '' },
    },
    {
      name: 'down, inset on all sides: its bottom the opposite of its top',
      to: [0, 300] as const,
      stretch: true,
      scrolling: { top: '100px', bottom: '-100px', transform: 'translateY(-300px)', willChange: 'transform' },
      settled: { top: '-200px', bottom: '200px', transform: '', willChange: '' },
    },
    {
      name: 'across only: its top alone, nothing moving',
      to: [500, 0] as const,
      scrolling: { top: '100px', bottom: '', transform: '', willChange: '' },
      settled: { top: '100px', bottom: '', transform: '', willChange: '' },
    },
    {
      // A transform would make the layer the box the menu is placed in (and clipped by).
      name: 'down, holding an open menu: by its top all the while',
      to: [0, 300] as const,
      menu: true,
      scrolling: { top: '-200px', bottom: '', transform: '', willChange: '' },
      settled: { top: '-200px', bottom: '', transform: '', willChange: '' },
    },
  ])('$name', async (c) => {
    vi.useFakeTimers();
    const place = new ScrollPlace();
    shown = await render(<Layer place={place} stretch={c.stretch} menu={c.menu} />);
    const layer = shown.container.querySelector<HTMLElement>('.layer')!;
    expect(layer.style.top).toBe('100px');
    act(() => place.set(c.to[0], c.to[1]));
    expect(styleOf(layer)).toEqual(c.scrolling);
    act(() => void vi.advanceTimersByTime(SCROLL_SETTLE_MS - 1));
    expect(styleOf(layer)).toEqual(c.scrolling);
    act(() => void vi.advanceTimersByTime(1));
    expect(styleOf(layer)).toEqual(c.settled);
  });

  it('keeps moving by a transform while scrolls follow each other, and ends at once when settled', async () => {
    vi.useFakeTimers();
    const place = new ScrollPlace();
    shown = await render(<Layer place={place} />);
    const layer = shown.container.querySelector<HTMLElement>('.layer')!;
    for (const top of [50, 120, 400]) {
      act(() => place.set(0, top));
      act(() => void vi.advanceTimersByTime(SCROLL_SETTLE_MS / 2));
      expect([layer.style.top, layer.style.transform]).toEqual(['100px', `translateY(${-top}px)`]);
    }
    act(() => place.settle());
    expect([layer.style.top, layer.style.transform, place.moving]).toEqual(['-300px', '', false]);
    // The next scroll moves it from there.
    act(() => place.set(0, 450));
    expect([layer.style.top, layer.style.transform]).toEqual(['-300px', 'translateY(-50px)']);
    // Scrolls only across: a few keep it moving (a slanted scroll gives some), then it settles.
    for (let i = 1; i < ACROSS_SETTLE; i++) {
      act(() => place.set(i * 100, 450));
      expect([layer.style.top, layer.style.transform], `across ${i}`).toEqual(['-300px', 'translateY(-50px)']);
    }
    act(() => place.set(ACROSS_SETTLE * 100, 450));
    expect([layer.style.top, layer.style.transform, place.moving]).toEqual(['-350px', '', false]);
    // A scroll down among them starts the count again.
    act(() => place.set(0, 460));
    act(() => place.set(50, 460));
    act(() => place.set(0, 470));
    for (let i = 1; i < ACROSS_SETTLE; i++) act(() => place.set(i * 10, 470));
    expect([layer.style.top, layer.style.transform]).toEqual(['-350px', 'translateY(-20px)']);
  });
});
