// The control bar's launch quantise: where launched clips and scenes start. It shows the
// session's value as the window's store holds it ("1 bar" until read, and disabled until then),
// and sends a choice at once through the document client.

import { useState } from 'react';
import { LAUNCH_QUANTISES, quantiseLabel } from '../clips/model';
import type { Operation } from '../document/client';
import type { CommandName, Reply } from '../generated/commands';
import { useSession } from './useSession';
import type { Session } from './session';

export interface LaunchQuantiseProps {
  client: { command<K extends CommandName>(op: Operation<K>): Promise<Reply[K]> };
  disabled?: boolean;
}

export function LaunchQuantise(props: LaunchQuantiseProps) {
  const session = useSession();
  // A choice shows at once, until the session read after it is in.
  const [picked, setPicked] = useState<{ on: Session | null; value: string } | null>(null);
  const value = picked !== null && picked.on === session ? picked.value : (session?.launchQuantise ?? null);
  const shown = value ?? '1 bar';
  return (
    <label className="launch-quantise" data-help="launchQuantise" title="Launch quantise: where launched clips and scenes start">
      Launch
      <select
        aria-label="Launch quantise"
        value={shown}
        disabled={value === null || props.disabled}
        onChange={(e) => {
          const quantise = LAUNCH_QUANTISES.find((q) => q === e.currentTarget.value);
          if (quantise === undefined) return;
          setPicked({ on: session, value: quantise });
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
