// The control bar's launch quantise: where launched clips and scenes start. It shows the
// session's value ("1 bar" until read, and disabled until then), reads it again on every
// document-status change, and sends a choice at once through the document client.

import { useEffect, useRef, useState } from 'react';
import { LAUNCH_QUANTISES, quantiseLabel } from '../clips/model';
import type { DocumentStatus } from '../document/types';
import type { Shell } from '../shell/client';
import { readSession } from './session';

export interface LaunchQuantiseProps {
  shell: Pick<Shell, 'command'>;
  client: { command(op: { name: string; args?: Record<string, unknown> }): Promise<unknown> };
  disabled?: boolean;
  status: DocumentStatus | null;
}

export function LaunchQuantise(props: LaunchQuantiseProps) {
  const [value, setValue] = useState<string | null>(null);
  const gone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  const stamp = props.status?.stamp ?? null;
  const revision = props.status?.revision ?? null;
  useEffect(() => {
    if (!props.status) return;
    props.shell.command('get_session').then(
      (reply) => {
        const session = readSession(reply);
        if (session && !gone.current) setValue(session.launchQuantise);
      },
      () => {},
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stamp, revision, props.status?.docId]);
  const shown = value ?? '1 bar';
  return (
    <label className="launch-quantise" data-help="launchQuantise" title="Launch quantise: where launched clips and scenes start">
      Launch
      <select
        aria-label="Launch quantise"
        value={shown}
        disabled={value === null || props.disabled}
        onChange={(e) => {
          const quantise = e.currentTarget.value;
          setValue(quantise);
          props.client.command({ name: 'set_launch_quantise', args: { quantise } }).catch(() => {});
        }}
      >
        {LAUNCH_QUANTISES.map((q) => (
          <option key={q} value={q}>
            {quantiseLabel(q)}
          </option>
        ))}
      </select>
    </label>
  );
}
