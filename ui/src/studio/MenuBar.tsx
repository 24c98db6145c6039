// The menu bar: one button per menu, the open menu's items with their key hints and check marks,
// submenus that open on hover or Right and stay 8 px inside the window.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { MenuTitle } from '../keys/route';
import { submenuPlacement, type Menu, type MenuEntry } from './menus';

const ITEM_SELECTOR = ':scope > .menu-item:not(:disabled), :scope > .menu-submenu > .menu-item:not(:disabled)';

/** The open menu's (or focused submenu's) enabled items, in order. */
function focusedList(doc: Document): HTMLElement | null {
  const active = doc.activeElement;
  const inMenu = active instanceof HTMLElement ? active.closest<HTMLElement>('.menu') : null;
  return inMenu ?? doc.querySelector<HTMLElement>('.menu-bar > .menu-wrap > .menu');
}

/** Moves the focus through the open menu's enabled items, wrapping. */
export function moveInMenu(step: 1 | -1, doc: Document = document): void {
  const list = focusedList(doc);
  if (!list) return;
  const items = [...list.querySelectorAll<HTMLElement>(ITEM_SELECTOR)];
  if (items.length === 0) return;
  const at = items.indexOf(doc.activeElement as HTMLElement);
  const next = at < 0 ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
  items[next]!.focus();
}

/** Whether the focused item opens a submenu (its own key handler opens it). */
export function focusOpensSubmenu(doc: Document = document): boolean {
  const active = doc.activeElement;
  return active instanceof HTMLElement && active.matches('.menu .menu-item[aria-haspopup="menu"]');
}

export function focusInSubmenu(doc: Document = document): boolean {
  const active = doc.activeElement;
  return active instanceof HTMLElement && active.closest('.menu .menu') !== null;
}

function Entries(props: { items: readonly MenuEntry[]; choose: (run: () => void) => void; nested?: boolean; onLeave?: () => void }) {
  const [openSub, setOpenSub] = useState<number | null>(null);
  const [byKey, setByKey] = useState(false);
  return (
    <>
      {props.items.map((entry, i) => {
        switch (entry.kind) {
          case 'separator':
            return <div key={i} className="menu-separator" role="separator" />;
          case 'label':
            return (
              <div key={i} className="menu-group-label">
                {entry.text}
              </div>
            );
          case 'submenu':
            return (
              <div
                key={i}
                className="menu-submenu"
                onMouseEnter={() => {
                  if (!entry.enabled) return;
                  setByKey(false);
                  setOpenSub(i);
                }}
                onMouseLeave={() => setOpenSub(null)}
              >
                <button
                  type="button"
                  className="menu-item"
                  role="menuitem"
                  aria-haspopup="menu"
                  aria-expanded={openSub === i}
                  disabled={!entry.enabled}
                  onClick={() => setOpenSub(openSub === i ? null : i)}
                  onKeyDown={(e) => {
                    if (e.key === 'ArrowRight') {
                      e.preventDefault();
                      e.stopPropagation();
                      setByKey(true);
                      setOpenSub(i);
                    }
                  }}
                >
                  <span>{entry.label}</span>
                  <span aria-hidden="true">▸</span>
                </button>
                {openSub === i ? (
                  <Submenu
                    focusFirst={byKey}
                    items={entry.items}
                    choose={props.choose}
                    onLeave={() => {
                      setOpenSub(null);
                    }}
                  />
                ) : null}
              </div>
            );
          default:
            return (
              <button
                key={i}
                type="button"
                className="menu-item"
                role={entry.checked ? 'menuitemcheckbox' : 'menuitem'}
                aria-checked={entry.checked ? true : undefined}
                disabled={!entry.enabled}
                title={entry.title}
                onClick={() => props.choose(entry.run)}
              >
                <span>
                  {entry.checked ? '✓ ' : ''}
                  {entry.digit !== undefined ? (
                    <>
                      <u>{entry.digit}</u> {entry.label}
                    </>
                  ) : (
                    entry.label
                  )}
                </span>
                {entry.key ? <kbd>{entry.key}</kbd> : null}
              </button>
            );
        }
      })}
    </>
  );
}

function Submenu(props: { items: readonly MenuEntry[]; choose: (run: () => void) => void; onLeave: () => void; focusFirst: boolean }) {
  const box = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    const place = submenuPlacement(rect.top, rect.height, window.innerHeight);
    if (place.shift !== 0) el.style.transform = `translateY(${place.shift}px)`;
    if (place.maxHeight !== null) {
      el.style.maxHeight = `${place.maxHeight}px`;
      el.style.overflowY = 'auto';
    }
    // Opened from the keyboard: its first enabled item takes the focus.
    if (props.focusFirst) el.querySelector<HTMLElement>('.menu-item:not(:disabled)')?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div
      className="menu"
      role="menu"
      ref={box}
      onKeyDown={(e) => {
        if (e.key === 'ArrowLeft') {
          e.preventDefault();
          e.stopPropagation();
          const opener = box.current?.parentElement?.querySelector<HTMLElement>(':scope > .menu-item');
          props.onLeave();
          opener?.focus();
        }
      }}
    >
      <Entries items={props.items} choose={props.choose} nested />
    </div>
  );
}

export function MenuBar(props: { menus: readonly Menu[]; open: MenuTitle | null; setOpen: (title: MenuTitle | null) => void }) {
  const { open, setOpen } = props;
  const bar = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (open === null) return;
    const onPointer = (event: Event) => {
      if (bar.current && !bar.current.contains(event.target as Node)) setOpen(null);
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('mousedown', onPointer, true);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('mousedown', onPointer, true);
    };
  }, [open, setOpen]);
  // A menu opened from the keyboard gives its first item the focus.
  useEffect(() => {
    if (open === null) return;
    const first = bar.current?.querySelector<HTMLElement>('.menu-wrap > .menu > .menu-item:not(:disabled)');
    first?.focus();
  }, [open]);
  const choose = (run: () => void) => {
    setOpen(null);
    run();
  };
  return (
    <nav className="menu-bar" role="menubar" aria-label="Menus" ref={bar}>
      {props.menus.map((menu) => (
        <span key={menu.title} className="menu-wrap">
          <button
            type="button"
            className="menu-button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={open === menu.title}
            onClick={() => setOpen(open === menu.title ? null : menu.title)}
            onMouseEnter={() => {
              if (open !== null && open !== menu.title) setOpen(menu.title);
            }}
          >
            {menu.title}
          </button>
          {open === menu.title ? (
            <div className="menu" role="menu" aria-label={menu.title}>
              <Entries items={menu.items} choose={choose} />
            </div>
          ) : null}
        </span>
      ))}
    </nav>
  );
}
