// The time ruler under the arrangement: minutes and seconds at the bars, counting repeats and
// tempo changes; a press puts the cursor at the first space of the bar under it.

import { useMemo, useRef, type ReactNode } from 'react';
import type { Song } from '../document/types';
import { barAt, headerGeometry, inHeader, type HeaderSide } from '../tab/geometry';
import { rulerPosition } from '../tab/pointer';
import { barTimes, rulerMarks } from './timeRuler';
import { editorOf, useTabScroll } from './tabScroll';

export interface TimeRulerProps {
  song: Song;
  zoom: number;
  side: HeaderSide;
  /** The arrangement's grid control, shown in the head. */
  gridControl?: ReactNode;
  /** Puts the cursor at a bar's first plain position. */
  onBar(position: number): void;
}

export function TimeRuler(props: TimeRulerProps) {
  const { song, zoom, side } = props;
  const ruler = useRef<HTMLDivElement | null>(null);
  const scroll = useTabScroll(ruler);
  // Worked out again only when the bars or the tempi change, not with every edit of a note.
  const times = useMemo(() => barTimes(song), [song.bars, song.length, song.tempo, song.tempoMap]);
  const marks = useMemo(() => rulerMarks(song, times, zoom), [song.bars, times, zoom]);
  const width = scroll.width || ruler.current?.getBoundingClientRect().width || 0;
  const geometry = headerGeometry(width, side, scroll.clientWidth || width);
  const laneWidth = geometry.contentRight - geometry.contentLeft;
  // Only the marks inside the lane are put on the page.
  const shown = marks.filter((m) => m.x - scroll.scrollLeft >= -60 && m.x - scroll.scrollLeft <= laneWidth + 60);

  return (
    <div
      ref={ruler}
      className="time-ruler"
      role="group"
      aria-label="Time ruler"
      data-help="timeRuler"
      onPointerDown={(event) => {
        if (event.button !== 0 || !ruler.current) return;
        const x = event.clientX - ruler.current.getBoundingClientRect().left;
        if (inHeader(geometry, x)) return;
        const p = rulerPosition(x, geometry, scroll.scrollLeft, zoom, song.length);
        props.onBar(song.bars[barAt(song.bars, p)]?.space ?? 0);
        editorOf(ruler.current)?.focus({ preventScroll: true });
      }}
    >
      <div className="time-ruler-head" style={{ [side]: side === 'left' ? 0 : `${Math.max(0, width - geometry.headerRight)}px` }}>
        TIME
        {props.gridControl}
      </div>
      <div className="time-ruler-lane" style={{ left: `${geometry.contentLeft}px`, width: `${Math.max(0, laneWidth)}px` }}>
        {shown.map((mark) => (
          <span key={mark.bar} className={mark.label ? 'time-mark' : 'time-mark minor'} style={{ left: `${mark.x - scroll.scrollLeft}px` }}>
            {mark.label}
          </span>
        ))}
      </div>
    </div>
  );
}
