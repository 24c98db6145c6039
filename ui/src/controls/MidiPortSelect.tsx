// The chooser of a MIDI port: an empty choice that asks for one, and the ports the program lists.
// A port chosen before that is no longer listed stays chosen, shown as its name (`missing:
// 'named'`), as its name marked unavailable (`'unavailable'`, the default) or not at all (`'hidden'`).

export interface MidiPortSelectProps {
  ports: readonly string[];
  /** The chosen port's name, or '' for none. */
  port: string;
  onChange(port: string): void;
  /** The empty choice's words. */
  placeholder?: string;
  missing?: 'unavailable' | 'named' | 'hidden';
  label?: string;
  disabled?: boolean;
}

export function MidiPortSelect(props: MidiPortSelectProps) {
  const { ports, port } = props;
  const missing = props.missing ?? 'unavailable';
  const unlisted = missing !== 'hidden' && port !== '' && !ports.includes(port);
  return (
    <select aria-label={props.label} disabled={props.disabled} value={port} onChange={(e) => props.onChange(e.currentTarget.value)}>
      <option value="">{props.placeholder ?? 'Choose a keyboard'}</option>
      {unlisted ? missing === 'named' ? <option value={port}>{port}</option> : <option value={port}>{port} · unavailable</option> : null}
      {ports.map((p) => (
        <option key={p} value={p}>
          {p}
        </option>
      ))}
    </select>
  );
}
