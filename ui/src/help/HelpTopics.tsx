// Help > Help topics: the seventeen articles beside their list, with a note when the keys the
// pages name are not the keys in force.

import { createElement, Fragment, useEffect, useRef, useState, type ReactNode } from 'react';
import { keySetById } from '../keys/sets';
import { keyStore, type KeyStore } from '../keys/store';
import { useFocusTrap } from '../shell/focusTrap';
import { topicById, TOPICS, type Block, type Inline } from './topics';

function inlineNodes(parts: readonly Inline[]): ReactNode {
  return parts.map((part, i) =>
    typeof part === 'string' ? createElement(Fragment, { key: i }, part) : 'b' in part ? <strong key={i}>{part.b}</strong> : <kbd key={i}>{part.k}</kbd>,
  );
}

/** A topic's body as elements. */
export function TopicBody(props: { body: readonly Block[] }) {
  return (
    <>
      {props.body.map((block, i) =>
        'p' in block ? (
          <p key={i}>{inlineNodes(block.p)}</p>
        ) : 'h' in block ? (
          <h4 key={i}>{block.h}</h4>
        ) : (
          <ul key={i}>
            {block.ul.map((item, j) => (
              <li key={j}>{inlineNodes(item)}</li>
            ))}
          </ul>
        ),
      )}
    </>
  );
}

/**
 * What the keys note says the user is using, or null when the pages' keys are the keys in force
 * (Tunvale's own set without changes).
 */
export function keysInUse(store: KeyStore): string | null {
  const set = store.currentSet();
  const changed = Object.keys(store.overrides(set)).length > 0;
  if (set === 'tunvale') return changed ? 'your own changes to them' : null;
  return `the “${keySetById(set)?.name ?? set}” key set`;
}

export function HelpTopicsDialog(props: { topic?: string; keys?: KeyStore; onClose(): void }) {
  const keys = props.keys ?? keyStore();
  const [current, setCurrent] = useState(() => topicById(props.topic ?? 'start').id);
  const content = useRef<HTMLDivElement>(null);
  const first = useRef(true);
  useFocusTrap(true);
  useEffect(() => {
    // A topic chosen from the list starts at its top.
    if (first.current) {
      first.current = false;
      return;
    }
    if (content.current) content.current.scrollTop = 0;
  }, [current]);
  const topic = topicById(current);
  const using = keysInUse(keys);
  return (
    <div className="scrim">
      <section
        className="dialog help-topics"
        role="dialog"
        aria-modal="true"
        aria-labelledby="help-topics-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          props.onClose();
        }}
      >
        <header className="help-topics-head">
          <div>
            <p className="eyebrow">HELP TOPICS</p>
            <h2 id="help-topics-heading">{topic.title}</h2>
          </div>
          <button type="button" onClick={() => props.onClose()}>
            Close help
          </button>
        </header>
        <div className="help-topics-body">
          <nav aria-label="Help topics">
            <ul className="help-topics-list">
              {TOPICS.map((t) => (
                <li key={t.id}>
                  <button type="button" aria-pressed={t.id === current} onClick={() => setCurrent(t.id)}>
                    {t.title}
                  </button>
                </li>
              ))}
            </ul>
          </nav>
          <div className="help-topics-content" role="region" aria-label={topic.title} tabIndex={0} ref={content}>
            {using !== null ? (
              <p className="help-keys-note">
                {`The keys on these pages are Tunvale's own. You are using ${using}: `}
                <strong>Help &gt; Keyboard shortcuts</strong>
                {' lists your keys as they are now.'}
              </p>
            ) : null}
            <TopicBody body={topic.body} />
          </div>
        </div>
      </section>
    </div>
  );
}
