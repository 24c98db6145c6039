// Notices: a `div.notice` (role status, role alert for errors) holding its message and its own
// dismiss button; notices stack in the order they arrived. Also the text a saved export tells.

import type { ReactNode } from 'react';

/** "Saved <path>." and, when something was not carried over, its list. */
export function savedText(path: string, notCarried: readonly string[] = []): string {
  const lines = [`Saved ${path}.`];
  if (notCarried.length > 0) lines.push('', 'Not carried over:', ...notCarried.map((item) => `• ${item}`));
  return lines.join('\n');
}

/**
 * What an error notice reports, so that it ends when that ends: a refusal made because a take is
 * recording goes when the recording stops, a refused save at the save that writes the file, a
 * failed import at the next open or import, a failed export at the export that writes its file.
 */
export type NoticeKind = 'recording' | 'save' | 'import' | 'export';

/** The error notice the window holds: its text ("" for none) and what it reports (null: nothing that ends by itself). */
export interface HeldNotice {
  text: string;
  kind: NoticeKind | null;
}

export const NO_NOTICE: HeldNotice = { text: '', kind: null };

/** The notice held after what `ended` reports has ended: a notice of that kind goes, any other stays. */
export function noticeEnded(held: HeldNotice, ended: NoticeKind): HeldNotice {
  return held.kind === ended ? NO_NOTICE : held;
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
