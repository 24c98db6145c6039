// One Hub destination (Library, Artists, Community): its home with a stack of detail pages on
// top. Every page of the stack stays mounted, hidden and inert under the top one, so going back
// is instant and finds its scroll position and its focused control as they were.

import { createContext, useContext, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { takePendingForum, type ForumRef } from '../app/destinations';

export type SectionName = 'Library' | 'Artists' | 'Community';

export type HubPageRef =
  | { kind: 'song'; id: string }
  | { kind: 'artist'; id: string }
  | { kind: 'forum'; id: string; title: string }
  | { kind: 'thread'; id: string }
  | { kind: 'moderation' };

interface Entry {
  page: HubPageRef;
  key: number;
}

export const HUB_FORUM = 'tunvale-hub-forum';

export interface HubNavigation {
  section: SectionName;
  openPage(page: HubPageRef): void;
}

const NavigationContext = createContext<HubNavigation | null>(null);

/** The section a Hub page sits in, for opening further pages. */
export function useHubNavigation(): HubNavigation | null {
  return useContext(NavigationContext);
}

function readForum(value: unknown): ForumRef | null {
  if (value === null || typeof value !== 'object') return null;
  const { id, title } = value as Record<string, unknown>;
  return typeof id === 'string' && typeof title === 'string' ? { id, title } : null;
}

export interface HubSectionProps {
  section: SectionName;
  /** The destination's home page. */
  home: ReactNode;
  /** A detail page of the stack. */
  page: (page: HubPageRef) => ReactNode;
}

/** Whether an element can take the focus back: still in the page and not in a hidden or inert part. */
function focusable(el: Element | null, root: HTMLElement): el is HTMLElement {
  if (!(el instanceof HTMLElement) || !el.isConnected || !root.contains(el)) return false;
  for (let node: HTMLElement | null = el; node && node !== root.parentElement; node = node.parentElement) {
    if (node.hidden || node.hasAttribute('inert')) return false;
  }
  return true;
}

export function HubSection(props: HubSectionProps) {
  const { section } = props;
  const serial = useRef(0);
  const [stack, setStack] = useState<Entry[]>(() => {
    if (section !== 'Community') return [];
    const forum = takePendingForum();
    return forum ? [{ page: { kind: 'forum', ...forum }, key: serial.current++ }] : [];
  });
  const main = useRef<HTMLElement | null>(null);
  const scrolls = useRef<number[]>([0]);
  const focuses = useRef<Array<Element | null>>([]);
  const previousDepth = useRef(stack.length);
  const stackRef = useRef(stack);
  stackRef.current = stack;

  const openPage = (page: HubPageRef) => {
    const depth = stackRef.current.length;
    focuses.current[depth] = document.activeElement;
    scrolls.current[depth] = main.current?.scrollTop ?? 0;
    scrolls.current[depth + 1] = 0;
    const next = [...stackRef.current, { page, key: serial.current++ }];
    stackRef.current = next;
    setStack(next);
  };
  const goTo = (depth: number) => {
    const next = stackRef.current.slice(0, Math.max(0, depth));
    stackRef.current = next;
    setStack(next);
  };

  // The Community section follows the forum deep link while it lives.
  useEffect(() => {
    if (section !== 'Community') return;
    const onForum = (event: Event) => {
      const forum = takePendingForum() ?? readForum((event as CustomEvent).detail);
      if (!forum) return;
      const top = stackRef.current.at(-1)?.page;
      if (top && top.kind === 'forum' && top.id === forum.id) return;
      openPage({ kind: 'forum', ...forum });
    };
    window.addEventListener(HUB_FORUM, onForum);
    return () => window.removeEventListener(HUB_FORUM, onForum);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [section]);

  // After each change of depth: the remembered scroll, and the focus back or on the section.
  useLayoutEffect(() => {
    const root = main.current;
    const depth = stack.length;
    const before = previousDepth.current;
    previousDepth.current = depth;
    if (!root || depth === before) return;
    root.scrollTop = scrolls.current[depth] ?? 0;
    if (depth < before) {
      const remembered = focuses.current[depth] ?? null;
      focuses.current.length = depth;
      scrolls.current.length = depth + 1;
      if (focusable(remembered, root)) remembered.focus();
      else root.focus({ preventScroll: true });
    } else {
      root.focus({ preventScroll: true });
    }
  }, [stack]);

  const navigation: HubNavigation = { section, openPage };
  const top = stack.length;
  return (
    <NavigationContext.Provider value={navigation}>
      <main className="hub" tabIndex={-1} aria-label={`${section} Hub`} ref={main}>
        {top > 0 ? (
          <nav className="hub-breadcrumb" aria-label="Breadcrumb">
            <button type="button" onClick={() => goTo(top - 1)}>
              ← Back
            </button>
            <button type="button" onClick={() => goTo(0)}>
              {section}
            </button>
            <span>{`/ ${stack[top - 1].page.kind}`}</span>
          </nav>
        ) : null}
        <div className="hub-page" hidden={top > 0} inert={top > 0}>
          {props.home}
        </div>
        {stack.map((entry, i) => (
          <div key={entry.key} className="hub-page" data-page={entry.page.kind} hidden={i !== top - 1} inert={i !== top - 1}>
            {props.page(entry.page)}
          </div>
        ))}
      </main>
    </NavigationContext.Provider>
  );
}
