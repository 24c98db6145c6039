// The Info view: a line or two about the control under the pointer (or with the focus), from
// the control's tooltip or from the help table by its `data-help` attribute.

import { useEffect, useRef, useState } from 'react';
import { expandHelp } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { HELP } from './help';

export const INFO_IDLE = 'Point at anything for a word about it. ? hides this.';
export const INFO_TIP = 'Info view: help for what is under the mouse (? shows or hides it)';

export interface Description {
  heading: string;
  text: string;
}

/** What the Info view says about an element; null for nothing. */
export function describeElement(target: Element | null, keys?: KeyStore): Description | null {
  if (!target) return null;
  const helped = target.closest('[data-help]');
  let titled: Element | null = target;
  while (titled && !(titled.getAttribute('title') ?? '').trim()) titled = titled.parentElement;
  if (titled && (!helped || (titled !== helped && helped.contains(titled)))) {
    const text = titled.getAttribute('title')!.trim();
    let heading = titled.getAttribute('aria-label') || target.getAttribute('aria-label') || '';
    if (!heading) {
      const own = [...(titled.textContent ?? '').replace(/\s+/g, ' ').trim()].slice(0, 40).join('');
      heading = text.startsWith(own) ? '' : own;
    }
    return { heading, text };
  }
  if (helped) {
    const entry = HELP[helped.getAttribute('data-help') ?? ''];
    if (entry && Object.prototype.hasOwnProperty.call(HELP, helped.getAttribute('data-help')!)) {
      return { heading: entry[0], text: keys ? expandHelp(entry[1], keys) : expandHelp(entry[1]) };
    }
    const title = (helped.getAttribute('title') ?? '').trim();
    if (title) return { heading: '', text: title };
  }
  return null;
}

export function InfoView(props: { keys?: KeyStore; doc?: Document }) {
  const [said, setSaid] = useState<Description | null>(null);
  const last = useRef<EventTarget | null>(null);
  useEffect(() => {
    const doc = props.doc ?? document;
    const follow = (event: Event) => {
      if (event.target === last.current) return;
      last.current = event.target;
      const next = describeElement(event.target instanceof Element ? event.target : null, props.keys);
      setSaid((old) => (old?.heading === next?.heading && old?.text === next?.text ? old : next));
    };
    doc.addEventListener('pointerover', follow, { passive: true });
    doc.addEventListener('focusin', follow);
    return () => {
      doc.removeEventListener('pointerover', follow);
      doc.removeEventListener('focusin', follow);
    };
  }, [props.doc, props.keys]);
  return (
    <div className={said ? 'info-view' : 'info-view info-idle'} role="note" aria-label="Info view" aria-live="off" title={INFO_TIP}>
      {said ? (
        <>
          {said.heading ? <strong>{said.heading}</strong> : null}
          {said.heading ? ' ' : null}
          {said.text}
        </>
      ) : (
        INFO_IDLE
      )}
    </div>
  );
}
