// The studio root view's document notices: the file request, the upgrade notice and the error
// notice (which shows the song's warnings while there is no error).

import { DismissableNotice, Notice } from '../shell/notices';
import { FILE_REQUEST_PREFIX, noticeText } from './flows';
import type { Song } from './types';

export function FileRequestNotice(props: { path: string; busy: boolean; onOpen: () => void; onDismiss: () => void }) {
  return (
    <div className="notice" role="status">
      <span>
        {FILE_REQUEST_PREFIX}
        {props.path}
      </span>
      <button type="button" disabled={props.busy} onClick={props.onOpen}>
        Open requested file
      </button>
      <button type="button" onClick={props.onDismiss}>
        Dismiss request
      </button>
    </div>
  );
}

export function UpgradeNotice(props: { text: string; onDismiss: () => void }) {
  if (props.text === '') return null;
  return <DismissableNotice text={props.text} onDismiss={props.onDismiss} />;
}

/** The error text with its "×" button, else the song's warnings (no button), else nothing. */
export function ErrorNotice(props: { error: string; song: Song | null | undefined; onDismiss: () => void }) {
  const text = noticeText(props.error, props.song);
  if (text === '') return null;
  if (props.error === '') {
    return (
      <div className="notice" role="status">
        <span>{text}</span>
      </div>
    );
  }
  return (
    <Notice error dismissLabel="Dismiss error" onDismiss={props.onDismiss}>
      {text}
    </Notice>
  );
}
