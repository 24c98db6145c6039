// The row of tools above the clip detail views: they act on the shown clip or its track, at once
// or through one small form below the row. The controller (useClipTools.ts) holds the form and
// runs the actions; ClipToolRow.tsx draws the buttons and ClipToolForms.tsx the open form.

import { DismissableNotice } from '../shell/notices';
import { ClipToolForm } from './ClipToolForms';
import { ClipToolRow } from './ClipToolRow';
import { useClipTools, type ClipToolsProps } from './useClipTools';

export type { ToolsClient } from './toolsClient';
export type { ClipToolsProps } from './useClipTools';
export { TOOL_TEXTS } from './toolParts';

export function ClipTools(props: ClipToolsProps) {
  const c = useClipTools(props);
  return (
    <div className="clip-tools" role="group" aria-label={`${c.trackName} clip tools`}>
      <ClipToolRow c={c} />
      <ClipToolForm c={c} />
      {c.error ? (
        <p className="clip-error" role="alert">
          {c.error}
        </p>
      ) : null}
      {c.notice ? <DismissableNotice className="clip-notice" label="Result" text={c.notice} onDismiss={() => c.setNotice('')} /> : null}
    </div>
  );
}
