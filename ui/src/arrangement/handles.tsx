// The handles beside every lane: mute and solo, the fold button, the grip and menu that move a
// track up or down, and the resize handle under a lane.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { toggleMuteSolo, type MixContext, type Strip } from '../mirror/strips';
import type { LaneSizes } from './laneSizes';
import { useDismiss } from '../controls/dismiss';

export const MENU_ROOM = 170;
export const RESIZING_CLASS = 'lane-resizing';

export interface MenuItem {
  label: string;
  disabled?: boolean;
  run(): void;
}

export function MuteSolo(props: { strip: Strip; all: readonly Strip[]; mix: MixContext; onError(text: string): void }) {
  const flip = (field: 'mute' | 'solo') => toggleMuteSolo(props.mix, props.strip, field, props.all).catch((f: unknown) => props.onError(String(f)));
  return (
    <span className="mute-solo" data-help="headerMute">
      <button type="button" className={`mute${props.strip.mute ? ' on' : ''}`} aria-pressed={props.strip.mute} aria-label={`Mute ${props.strip.name}`} onClick={() => void flip('mute')}>
        M
      </button>
      <button type="button" className={`solo${props.strip.solo ? ' on' : ''}`} aria-pressed={props.strip.solo} aria-label={`Solo ${props.strip.name}`} onClick={() => void flip('solo')}>
        S
      </button>
    </span>
  );
}

export function FoldButton(props: { name: string; folded: boolean; onToggle(): void; group?: boolean }) {
  const { name, folded } = props;
  const label = props.group ? `${folded ? 'Unfold' : 'Fold'} group ${name}` : `${folded ? 'Unfold' : 'Fold'} ${name}`;
  const title = props.group ? (folded ? `Unfold the tracks in ${name}` : `Fold the tracks in ${name}`) : folded ? `Unfold ${name}` : `Fold ${name} to a thin lane`;
  return (
    <button type="button" className="lane-fold" data-help="laneFold" aria-label={label} aria-expanded={!folded} title={title} onClick={props.onToggle}>
      {folded ? '▸' : '▾'}
    </button>
  );
}

/** The grip that starts a reorder drag and the menu with Move up, Move down and the track's items. */
export function LaneHandle(props: { name: string; index: number; count: number; disabled?: boolean; move(to: number): void; grab(e: ReactPointerEvent<HTMLButtonElement>): void; items: readonly MenuItem[] }) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  useDismiss(menu !== null, box, () => setMenu(null));
  const items: MenuItem[] = [
    { label: 'Move up', disabled: props.index <= 0, run: () => props.move(props.index - 1) },
    { label: 'Move down', disabled: props.index >= props.count - 1, run: () => props.move(props.index + 1) },
    ...props.items,
  ];
  return (
    <div className="lane-handle" ref={box} data-help="laneMove">
      <button
        type="button"
        className="lane-grip"
        disabled={props.disabled}
        aria-label={`Drag ${props.name} up or down`}
        title={`Drag to move ${props.name} up or down (any track can sit next to any other)`}
        onPointerDown={(e) => {
          if (e.button === 0) props.grab(e);
        }}
      >
        ⠿
      </button>
      <button
        type="button"
        className="lane-menu-button"
        disabled={props.disabled}
        aria-label={`${props.name} track menu`}
        aria-haspopup="menu"
        aria-expanded={menu !== null}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          const width = typeof window === 'undefined' ? Infinity : window.innerWidth;
          const height = typeof window === 'undefined' ? Infinity : window.innerHeight;
          setMenu(menu ? null : { x: Math.max(0, Math.min(r.left, width - MENU_ROOM)), y: Math.max(0, Math.min(r.bottom + 2, height - MENU_ROOM)) });
        }}
      >
        ⋯
      </button>
      {menu ? (
        <div className="menu lane-menu" role="menu" style={{ position: 'fixed', left: `${menu.x}px`, top: `${menu.y}px` }}>
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className="menu-item"
              disabled={item.disabled}
              onClick={() => {
                setMenu(null);
                item.run();
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

/** The handle under a lane: drag to change its extra height; a double-click clears it. */
export function LaneResize(props: { id: string; name: string; sizes: LaneSizes }) {
  const grab = useRef<{ y: number; extra: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const end = () => {
    grab.current = null;
    setDragging(false);
    document.body.classList.remove(RESIZING_CLASS);
  };
  useEffect(() => () => document.body.classList.remove(RESIZING_CLASS), []);
  return (
    <div
      className={`lane-resize${dragging ? ' dragging' : ''}`}
      role="separator"
      aria-orientation="horizontal"
      aria-label={`Resize ${props.name}`}
      data-help="laneResize"
      title={`Drag to resize ${props.name}; double-click: its own height`}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.stopPropagation();
        grab.current = { y: e.clientY, extra: props.sizes.extra(props.id) };
        setDragging(true);
        document.body.classList.add(RESIZING_CLASS);
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        const g = grab.current;
        if (g) props.sizes.set(props.id, { extra: g.extra + (e.clientY - g.y) });
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
      onDoubleClick={() => props.sizes.set(props.id, { extra: 0 })}
    />
  );
}
