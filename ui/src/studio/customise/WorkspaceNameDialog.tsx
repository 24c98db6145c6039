// The workspace name dialog: names a new workspace made of the window as it is (Save as), or
// renames the current one. The store's refusal shows in the dialog, which then stays open.

import { useState } from 'react';
import { useFocusTrap } from '../../shell/focusTrap';
import { MAX_NAME } from '../../settings/setup';

export interface WorkspaceNameDialogProps {
  mode: 'saveAs' | 'rename';
  /** The current workspace's name. */
  current: string;
  /** Passes the name on: a refusal sentence, or "" when done. */
  onName(name: string): string;
  onClose(): void;
}

export function WorkspaceNameDialog(props: WorkspaceNameDialogProps) {
  const { mode, current } = props;
  const [name, setName] = useState(mode === 'rename' ? current : '');
  const [error, setError] = useState('');
  useFocusTrap(true);
  const empty = name.trim() === '';

  return (
    <div className="scrim">
      <section
        className="dialog workspace-name-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="workspace-name-title"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            props.onClose();
          }
        }}
      >
        <form
          onSubmit={(e) => {
            e.preventDefault();
            if (empty) return;
            const refusal = props.onName(name);
            if (refusal) setError(refusal);
            else props.onClose();
          }}
        >
          <p className="eyebrow">WORKSPACES</p>
          <h2 id="workspace-name-title">{mode === 'saveAs' ? 'Save this layout as a workspace' : `Rename ${current}`}</h2>
          {mode === 'saveAs' ? (
            <p>
              Everything as it is on screen now (panels, their places and sizes, the control bar, density) is kept under this name in View &gt;
              Workspaces. {current} stays as it is.
            </p>
          ) : null}
          <label>
            Name
            <input
              type="text"
              value={name}
              maxLength={MAX_NAME}
              placeholder={mode === 'saveAs' ? 'Recording at my desk' : undefined}
              autoFocus
              onChange={(e) => {
                setName(e.target.value);
                setError('');
              }}
            />
          </label>
          {error ? (
            <p className="dialog-error" role="alert">
              {error}
            </p>
          ) : null}
          <div className="dialog-actions">
            <button type="button" onClick={props.onClose}>
              Cancel
            </button>
            <button type="submit" className="primary" disabled={empty}>
              {mode === 'saveAs' ? 'Save workspace' : 'Rename'}
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}
