// What the clip tools' forms share: their texts and the button that closes a form.

import type { ClipToolsController } from './useClipTools';

export const TOOL_TEXTS = {
  lowConfidence: 'Low confidence — check this guess.',
  detected: 'Detected tempo — check the beat before warping.',
  detectingTempo: 'Detecting tempo…',
  noTempo: 'No tempo detected.',
  listening: 'Listening for the key…',
  noKey: 'No key found.',
  transposeNote: '0 restores the original pitch. Timing stays unchanged.',
  inputNote: 'If its instrument takes its Input from another channel, that sound is in the bounce too, as you hear it.',
} as const;

/** Closes the open form. */
export function CancelButton({ c }: { c: ClipToolsController }) {
  return (
    <button type="button" onClick={c.close}>
      Cancel
    </button>
  );
}
