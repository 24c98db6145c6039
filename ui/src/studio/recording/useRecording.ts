// The window's recording switches and flows: overdub, punch and the record quantise, kept in the
// page's storage; the automation arm, the automation recorder's; the record button's status line;
// and starting a new song from a recording.

import { useEffect, useState } from 'react';
import type { ArrangementReply } from '../../generated/commands';
import { errorText } from '../../shell/client';
import { readSwitch, writeSwitch } from '../../transport/controls';
import { readQuantise, writeQuantise } from '../../transport/practice';
import type { WindowObjects } from '../root/useWindowObjects';

const OVERDUB_KEY = 'tunvale.midiOverdub';
const PUNCH_KEY = 'tunvale.punch';

export function useRecording(objects: WindowObjects, showError: (text: string) => void) {
  const { shell, storage, autoRecorder, client, store, transport, flow } = objects;
  const [status, setStatus] = useState('');
  const [switches, setSwitches] = useState(() => ({
    overdub: readSwitch(storage, OVERDUB_KEY, true),
    punch: readSwitch(storage, PUNCH_KEY, false),
    autoArm: autoRecorder.arm,
    quantise: readQuantise(storage),
  }));
  useEffect(() => autoRecorder.subscribeArm((on) => setSwitches((f) => ({ ...f, autoArm: on }))), [autoRecorder]);

  /** What the control bar shows and switches. */
  const controls = {
    overdub: switches.overdub,
    autoArm: switches.autoArm,
    punch: switches.punch,
    quantise: switches.quantise,
    toggleOverdub: () => {
      writeSwitch(storage, OVERDUB_KEY, !switches.overdub);
      setSwitches((f) => ({ ...f, overdub: !f.overdub }));
    },
    toggleAutoArm: () => autoRecorder.setArm(!autoRecorder.arm),
    togglePunch: () => {
      writeSwitch(storage, PUNCH_KEY, !switches.punch);
      setSwitches((f) => ({ ...f, punch: !f.punch }));
    },
    setQuantise: (g: number) => {
      writeQuantise(storage, g);
      setSwitches((f) => ({ ...f, quantise: g }));
    },
  };

  /** A new song made from a chosen wave file on an audio track of its own. */
  const startWithRecording = async () => {
    showError('');
    const chosen = await shell.openDialog({ filters: [{ name: 'Wave audio', extensions: ['wav'] }] }).catch(() => null);
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof path !== 'string' || path === '') return;
    flow.setBusy(true);
    try {
      if (!(await client.create(null, null))) return;
      // The new track is the one the store's arrangement after the write holds and the one before did not.
      const audioIds = (arrangement: ArrangementReply | null) => (arrangement?.audioTracks ?? []).map((t) => t.id ?? '');
      const before = new Set(audioIds((await store.settled()).arrangement));
      await client.command({ name: 'add_audio_track', args: { name: 'Recording', linkedTrack: null } });
      const after = audioIds((await store.settled()).arrangement);
      const made = after.find((id) => !before.has(id));
      if (!made) throw "The recording's track wasn't made.";
      await client.command({ name: 'import_audio', args: { track: made, path, start: 0 } });
      void transport.update({});
    } catch (failure) {
      // A failure shows its message alone.
      showError(failure instanceof Error ? failure.message : errorText(failure));
    } finally {
      flow.setBusy(false);
    }
  };

  return { status, setStatus, switches, controls, startWithRecording };
}
