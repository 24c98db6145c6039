// Renders a React tree into the test page and removes it afterwards.

import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  unmount(): Promise<void>;
}

export async function render(node: ReactNode): Promise<Rendered> {
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root: Root | null = null;
  await act(async () => {
    root = createRoot(container);
    root.render(node);
  });
  return {
    container,
    async unmount() {
      await act(async () => root?.unmount());
      container.remove();
    },
  };
}

/** Renders a tree, adds it to `mounted` for the caller's clean-up, and lets it settle. */
export async function showIn(mounted: Rendered[], node: ReactNode): Promise<Rendered> {
  const v = await render(node);
  mounted.push(v);
  await flush();
  return v;
}

/** Lets pending promises, microtasks and React updates run. */
export async function flush(rounds = 20): Promise<void> {
  await act(async () => {
    for (let i = 0; i < rounds; i++) await Promise.resolve();
  });
}

type Child = Node | string;

/** Builds an element for a test page without parsing markup. */
export function el(tag: string, attributes: Record<string, string | true> = {}, ...children: Child[]): HTMLElement {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value === true ? '' : value);
  element.append(...children);
  return element;
}
