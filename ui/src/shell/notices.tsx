// Notices: a `div.notice` (role status, role alert for errors) holding its message and its own
// dismiss button; notices stack in the order they arrived. Also the text a saved export tells.

import type { ReactNode } from 'react';

/** "Saved <path>." and, when something was not carried over, its list. */
export function savedText(path: string, notCarried: readonly string[] = []): string {
  const lines = [`Saved ${path}.`];
  if (notCarried.length > 0) lines.push('', 'Not carried over:', ...notCarried.map((item) => `• ${item}`));
  return lines.join('\n');
}

export interface NoticeItem {
  id: number;
  text: ReactNode;
  error: boolean;
}

export function Notice(props: { error?: boolean; dismissLabel: string; onDismiss: () => void; children: ReactNode }) {
  return (
    <div className="notice" role={props.error ? 'alert' : 'status'}>
      <span>{props.children}</span>
      <button type="button" aria-label={props.dismissLabel} title={props.dismissLabel} onClick={props.onDismiss}>
        ×
      </button>
    </div>
  );
}

/** A status line with its text and a "Dismiss" button. */
export function DismissableNotice(props: { className?: string; label?: string; text: ReactNode; onDismiss: () => void }) {
  return (
    <div className={props.className ?? 'notice'} role="status" aria-label={props.label}>
      <span>{props.text}</span>
      <button type="button" onClick={props.onDismiss}>
        Dismiss
      </button>
    </div>
  );
}

export function NoticeStack(props: { items: NoticeItem[]; dismissLabel: string; onDismiss: (id: number) => void }) {
  if (props.items.length === 0) return null;
  return (
    <div className="notices">
      {props.items.map((item) => (
        <Notice key={item.id} error={item.error} dismissLabel={props.dismissLabel} onDismiss={() => props.onDismiss(item.id)}>
          {item.text}
        </Notice>
      ))}
    </div>
  );
}
