// The tour: one step at a time, with Back, Next or Done, an optional extra button on the last
// step, and "Skip the tour".

import { useEffect, useRef, useState } from 'react';
import { useFocusTrap } from '../shell/focusTrap';
import type { TourStep } from './tour';

export interface TourProps {
  steps: readonly TourStep[];
  /** The last step's extra button ("Make it yours…"). */
  extra?: { label: string; title: string; run(): void };
  onClose(): void;
}

export function Tour(props: TourProps) {
  const [at, setAt] = useState(0);
  const primary = useRef<HTMLButtonElement | null>(null);
  useFocusTrap(true);
  useEffect(() => primary.current?.focus(), [at]);
  const step = props.steps[at];
  if (!step) return null;
  const last = at === props.steps.length - 1;
  return (
    <div className="scrim">
      <section
        className="dialog welcome tour"
        role="dialog"
        aria-label="Tour"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <p className="eyebrow">
          TOUR · {at + 1} OF {props.steps.length}
        </p>
        <h2>{step.title}</h2>
        <p className="tour-text">{step.text}</p>
        <div className="dialog-buttons">
          {!last ? (
            <button type="button" className="tour-skip" onClick={props.onClose}>
              Skip the tour
            </button>
          ) : null}
          {at > 0 ? (
            <button type="button" onClick={() => setAt(at - 1)}>
              Back
            </button>
          ) : null}
          {last && props.extra ? (
            <button type="button" title={props.extra.title} onClick={props.extra.run}>
              {props.extra.label}
            </button>
          ) : null}
          {last ? (
            <button type="button" className="primary" ref={primary} onClick={props.onClose}>
              Done
            </button>
          ) : (
            <button type="button" className="primary" ref={primary} onClick={() => setAt(at + 1)}>
              Next
            </button>
          )}
        </div>
      </section>
    </div>
  );
}
