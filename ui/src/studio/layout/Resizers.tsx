// The studio layout's two resizers: the browser column's (beside the score) and the detail
// pane's (above it), each by pointer drag, keys and a double-click that resets.

import { useRef } from 'react';
import { BROWSER_DEFAULT, BROWSER_MAX, BROWSER_MIN, PANE_DEFAULT, PANE_MIN, browserDrag, browserKey, paneKey } from '../studioLayout';

export function BrowserResizer(props: { width: number; side: 'left' | 'right'; set: (width: number) => void }) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  return (
    <div
      className="browser-resizer"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize browser"
      aria-valuemin={BROWSER_MIN}
      aria-valuemax={BROWSER_MAX}
      aria-valuenow={props.width}
      tabIndex={0}
      title="Drag to resize the browser. Double-click resets."
      onDoubleClick={() => props.set(BROWSER_DEFAULT)}
      onKeyDown={(e) => {
        const next = browserKey(e.key, e.shiftKey, props.width, props.side);
        if (next !== null) {
          e.preventDefault();
          props.set(next);
        }
      }}
      onPointerDown={(e) => {
        drag.current = { x: e.clientX, width: props.width };
        (e.target as Element).setPointerCapture?.(e.pointerId);
        document.body.classList.add('column-resizing');
      }}
      onPointerMove={(e) => {
        if (drag.current) props.set(browserDrag(drag.current.width, e.clientX - drag.current.x, props.side));
      }}
      onPointerUp={() => {
        drag.current = null;
        document.body.classList.remove('column-resizing');
      }}
    />
  );
}

export function PaneResizer(props: { height: number; max: number; set: (height: number) => void }) {
  const drag = useRef<{ y: number; height: number } | null>(null);
  const clamp = (h: number) => Math.min(props.max, Math.max(PANE_MIN, Math.round(h)));
  return (
    <div
      className="pane-resizer"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize device view"
      aria-valuemin={PANE_MIN}
      aria-valuemax={props.max}
      aria-valuenow={props.height}
      tabIndex={0}
      title="Drag to resize the panel. Arrow keys resize it from the keyboard; double-click resets."
      onDoubleClick={() => props.set(clamp(PANE_DEFAULT))}
      onKeyDown={(e) => {
        const next = paneKey(e.key, e.shiftKey, props.height, props.max);
        if (next !== null) {
          e.preventDefault();
          props.set(next);
        }
      }}
      onPointerDown={(e) => {
        drag.current = { y: e.clientY, height: props.height };
        (e.target as Element).setPointerCapture?.(e.pointerId);
        document.body.classList.add('pane-resizing');
      }}
      onPointerMove={(e) => {
        if (drag.current) props.set(clamp(drag.current.height + drag.current.y - e.clientY));
      }}
      onPointerUp={() => {
        drag.current = null;
        document.body.classList.remove('pane-resizing');
      }}
    />
  );
}

