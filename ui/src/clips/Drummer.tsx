// The drummer: writes a drum part for a section of the clip in a chosen style, through the
// change runner as one undo step.

import { useMemo, useState } from 'react';
import { useCatalogue } from '../document/hooks';
import type { Shell } from '../shell/client';
import type { MidiClip, Run } from './bars';
import { FALLBACK_STYLES, drummerRanges, fillButtonText, drummerStyles } from './tabViews';

/** A tab track the kick may follow: its index in the song and its name. */
export interface TabTrackChoice {
  index: number;
  name: string;
}

const INTENSITIES = ['Light', 'Medium', 'Full'];

export function Drummer(props: { clip: MidiClip; disabled: boolean; run: Run; shell: Pick<Shell, 'command'>; sections: unknown; tabTracks: readonly TabTrackChoice[] }) {
  const { clip, tabTracks } = props;
  // The styles are the window store's catalogue (the built-in few while it is read, or when it could not be).
  const reply = useCatalogue('drummer_styles');
  const styles = useMemo(() => (reply === null ? FALLBACK_STYLES.slice() : drummerStyles(reply)), [reply]);
  const [range, setRange] = useState(0);
  const [chosenStyle, setStyle] = useState('rock');
  const style = styles.some(([id]) => id === chosenStyle) ? chosenStyle : styles[0]![0];
  const [intensity, setIntensity] = useState(1);
  const [follow, setFollow] = useState(-1);
  const [fill, setFill] = useState(true);

  const ranges = drummerRanges(props.sections, clip.start, clip.length);
  const whole = ranges.length === 1 && ranges[0]!.name === 'The whole clip';
  const chosen = ranges[Math.min(range, ranges.length - 1)]!;
  const followed = tabTracks.some((t) => t.index === follow) ? follow : null;

  return (
    <div className="drummer" role="group" aria-label="Drummer">
      <label>
        Section{' '}
        <select aria-label="Drummer section" value={String(Math.min(range, ranges.length - 1))} onChange={(e) => setRange(Number(e.target.value))}>
          {ranges.map((r, i) => (
            <option key={i} value={String(i)}>
              {r.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Style{' '}
        <select aria-label="Drummer style" value={style} onChange={(e) => setStyle(e.target.value)}>
          {styles.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Intensity{' '}
        <select aria-label="Drummer intensity" value={String(intensity)} onChange={(e) => setIntensity(Number(e.target.value))}>
          {INTENSITIES.map((name, i) => (
            <option key={i} value={String(i)}>
              {name}
            </option>
          ))}
        </select>
      </label>
      {tabTracks.length > 0 ? (
        <label title="The kick lands on this track's strong hits: full chords, loud and low notes. Bars where it rests keep the style's own kick.">
          Kick follows{' '}
          <select aria-label="Drummer kick follows" value={String(follow)} onChange={(e) => setFollow(Number(e.target.value))}>
            <option value="-1">The style</option>
            {tabTracks.map((t) => (
              <option key={t.index} value={String(t.index)}>
                {t.name}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <label>
        <input type="checkbox" checked={fill} onChange={(e) => setFill(e.target.checked)} /> End with a fill
      </label>
      <button
        type="button"
        disabled={props.disabled}
        onClick={() =>
          void props.run((c) =>
            c.command({
              name: 'drummer_fill_section',
              args: { clip: clip.id, from: Math.round(chosen.from), to: Math.round(chosen.to), style, intensity, fill, follow: followed },
            }),
          )
        }
      >
        {fillButtonText(chosen, whole)}
      </button>
    </div>
  );
}
