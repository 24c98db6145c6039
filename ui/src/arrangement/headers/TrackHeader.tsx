// What the arrangement's header blocks and rows show of the header controls: the compact row
// (mute and solo, arm, input, hear, volume and pan, add a device) and, as the layout chooses,
// the header mixer, the header sends, the output-and-sends block and the in/out summary.

import type { DropTarget } from '../../browser/drag';
import type { OperationClient } from '../../document/client';
import type { Strip } from '../../mirror/strips';
import type { Shell } from '../../shell/client';
import { AddDevice } from './AddDevice';
import { ArmButton, HeaderMixer, HeaderSends, HearSelect, InputButton, labelName, MixButton, MuteSolo, TrackIO, type HeaderContext } from './controls';
import { DeviceCaches, type DeviceAsk } from './devices';

export { HeaderMeter, MasterGain, TrackSends, type HeaderContext } from './controls';

const caches = new WeakMap<object, DeviceCaches>();

/** The device caches of a window's shell: one per window, shared by every control. */
export function deviceCaches(shell: Pick<Shell, 'command'>): DeviceCaches {
  let found = caches.get(shell);
  if (!found) {
    // Asked by one of the two names, the reply is that name's declared type.
    found = new DeviceCaches(((name: 'audio_status' | 'midi_inputs') => shell.command(name)) as DeviceAsk);
    caches.set(shell, found);
  }
  return found;
}

export interface HeaderOptions {
  io: boolean;
  sends: boolean;
  mixer: boolean;
}

export interface DevicePlacing {
  shell: Pick<Shell, 'command'>;
  client: OperationClient & { readonly changingDocument: boolean };
  target(strip: Strip): DropTarget;
  placed(strip: Strip): void;
}

/** The compact row of a header: mute and solo, arm, input. */
export function HeaderButtons(props: { strip: Strip; all: readonly Strip[]; ctx: HeaderContext; placing?: DevicePlacing }) {
  const { strip, ctx } = props;
  return (
    <>
      <MuteSolo strip={strip} all={props.all} ctx={ctx} />
      <ArmButton strip={strip} ctx={ctx} />
      <InputButton strip={strip} ctx={ctx} />
    </>
  );
}

/** Beside the name: the volume-and-pan button with its meter, and adding an instrument or effect. */
export function HeaderTools(props: { strip: Strip; ctx: HeaderContext; placing?: DevicePlacing }) {
  const { strip, ctx, placing } = props;
  const name = labelName(strip);
  const add = (kind: 'effect' | 'instrument') =>
    placing ? <AddDevice kind={kind} name={name} shell={placing.shell} client={placing.client} target={() => placing.target(strip)} onError={ctx.onError} placed={() => placing.placed(strip)} /> : null;
  return (
    <span className="arrange-row-tools">
      <MixButton strip={strip} ctx={ctx} />
      {strip.kind === 'midi' ? add('instrument') : null}
      {add('effect')}
    </span>
  );
}

/** The blocks a layout option turns on, under the compact row. */
export function HeaderBlocks(props: { strip: Strip; ctx: HeaderContext; options: HeaderOptions }) {
  const { strip, ctx, options } = props;
  return (
    <>
      {strip.kind === 'audio' && options.io ? <HearSelect strip={strip} ctx={ctx} /> : null}
      {options.mixer ? <HeaderMixer strip={strip} ctx={ctx} /> : null}
      {options.sends ? <HeaderSends strip={strip} ctx={ctx} /> : null}
      {options.io ? <TrackIO strip={strip} ctx={ctx} /> : null}
    </>
  );
}
