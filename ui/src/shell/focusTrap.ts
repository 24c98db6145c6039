// The focus trap shared by every modal dialog (a `section.dialog` inside a `div.scrim`).

import { useEffect } from 'react';

export interface FocusTrapOptions {
  /** Whether an element takes part in layout; the page's own geometry by default. */
  hasLayoutBox?: (element: Element) => boolean;
}

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex="0"]';

function defaultHasLayoutBox(element: Element): boolean {
  return element.getClientRects().length > 0;
}

/** The dialog the trap works on: the first `.scrim .dialog` in the page. */
export function trappedDialog(doc: Document): HTMLElement | null {
  return doc.querySelector<HTMLElement>('.scrim .dialog');
}

/** The dialog's focusable entries in document order. */
export function focusableEntries(dialog: Element, hasLayoutBox: (element: Element) => boolean = defaultHasLayoutBox): HTMLElement[] {
  return Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => hasLayoutBox(el));
}

function focusDialogItself(dialog: HTMLElement): void {
  if (!dialog.hasAttribute('tabindex')) dialog.tabIndex = -1;
  dialog.focus();
}

/** Starts the trap; the returned function ends it and gives focus back. */
export function activateFocusTrap(doc: Document = document, options: FocusTrapOptions = {}): () => void {
  const hasLayoutBox = options.hasLayoutBox ?? defaultHasLayoutBox;
  const remembered = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;

  const first = trappedDialog(doc);
  if (first && !first.contains(doc.activeElement)) {
    const input = Array.from(first.querySelectorAll<HTMLInputElement>('input')).find((el) => !el.disabled && hasLayoutBox(el));
    if (input) input.focus();
    else focusDialogItself(first);
  }

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Tab') return;
    const dialog = trappedDialog(doc);
    if (!dialog) return;
    const entries = focusableEntries(dialog, hasLayoutBox);
    const active = doc.activeElement as HTMLElement | null;
    const index = active ? entries.indexOf(active) : -1;
    if (entries.length === 0) {
      event.preventDefault();
      event.stopPropagation();
      focusDialogItself(dialog);
      return;
    }
    if (event.shiftKey && index <= 0) {
      event.preventDefault();
      event.stopPropagation();
      entries[entries.length - 1]!.focus();
    } else if (!event.shiftKey && (index === -1 || index === entries.length - 1)) {
      event.preventDefault();
      event.stopPropagation();
      entries[0]!.focus();
    }
  };

  const onFocusIn = (event: FocusEvent) => {
    const dialog = trappedDialog(doc);
    if (!dialog || !(event.target instanceof Node) || dialog.contains(event.target)) return;
    const entries = focusableEntries(dialog, hasLayoutBox);
    if (entries.length > 0) entries[0]!.focus();
    else focusDialogItself(dialog);
  };

  doc.addEventListener('keydown', onKeyDown, true);
  doc.addEventListener('focusin', onFocusIn, true);

  return () => {
    doc.removeEventListener('keydown', onKeyDown, true);
    doc.removeEventListener('focusin', onFocusIn, true);
    const dialog = trappedDialog(doc);
    if (remembered && remembered.isConnected && !(dialog && dialog.contains(remembered))) {
      remembered.focus();
    } else {
      doc.querySelector<HTMLElement>('.tab-scroll')?.focus();
    }
  };
}

/** Keeps the trap on while `active` holds. */
export function useFocusTrap(active: boolean, options?: FocusTrapOptions): void {
  useEffect(() => {
    if (!active) return;
    return activateFocusTrap(document, options);
    // The options are read when the trap starts.
  }, [active]);
}
