// Practice mode: the whole window for playing along from a distance — the current two bars of
// one track in large type, the next two smaller, the bar, section, loop, speed and count-in, and
// a light that flashes on every beat.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Song } from '../document/types';
import { preferredKey } from '../keys/display';
import type { KeyStore } from '../keys/store';
import type { Annotation } from '../tab/geometry';
import type { Section } from '../transport/controls';
import type { TransportSettings, TransportSnapshot } from '../transport/store';
import { chordRowText, practiceFigures, practiceLayout, rowText, type Line, type PracticeLayout } from './practiceMode';

const FOOTER: ReadonlyArray<readonly [string, string]> = [
  ['play.playStop', 'play'],
  ['practice.loop', 'loop'],
  ['practice.slower', 'slower'],
  ['practice.faster', 'faster'],
  ['practice.prevSection', 'previous section'],
  ['practice.nextSection', 'next section'],
  ['practice.restartSection', 'restart'],
];

/** The footer line: "<key> <word>" for each practice key that has one, then "Esc close". */
export function practiceFooter(keys?: KeyStore): string {
  const parts = FOOTER.flatMap(([id, word]) => {
    const key = preferredKey(id, keys);
    return key ? [`${key === '-' ? '−' : key} ${word}`] : [];
  });
  return [...parts, 'Esc close'].join(' · ');
}

const LINE_FONT = 'Consolas, "DejaVu Sans Mono", monospace';

/** The width of one character of the lines' font in ems; Consolas's 0.56 when it cannot be measured. */
function measuredCharWidth(): number {
  try {
    const ctx = document.createElement('canvas').getContext('2d');
    if (!ctx) return 0.56;
    ctx.font = `100px ${LINE_FONT}`;
    const width = ctx.measureText('-'.repeat(10)).width / 1000;
    return Number.isFinite(width) && width > 0.3 && width < 1 ? width : 0.56;
  } catch {
    return 0.56;
  }
}

function TabLine(props: { line: Line; layout: PracticeLayout; label: string; size: number; current: boolean; strings: number }) {
  const { line, layout } = props;
  const nameWidth = Math.max(...layout.names.map((n) => [...n].length), 1);
  const names = layout.names.map((n) => n.padStart(nameWidth));
  const rows: string[] = [];
  if (layout.withChords) rows.push(chordRowText(nameWidth, line));
  for (let g = props.strings - 1; g >= 0; g--) rows.push(rowText(names[g] ?? ' '.repeat(nameWidth), line, g));
  return (
    <div className={`practice-line${props.current ? ' current' : ' next'}`} role="img" aria-label={props.label} style={{ fontSize: `${props.size}px` }}>
      {rows.map((text, i) => (
        <pre key={i} className="practice-row">
          {text}
        </pre>
      ))}
      {props.current && layout.now >= 0 ? <span className="practice-now" data-column={layout.now} /> : null}
    </div>
  );
}

export function PracticeModeView(props: {
  song: Song;
  settings: TransportSettings | null;
  position: TransportSnapshot | null;
  sections: readonly Section[];
  chords: ReadonlyArray<readonly Annotation[] | undefined>;
  track: number;
  keys?: KeyStore;
  onClose: () => void;
}) {
  const { song, settings, position } = props;
  const [track, setTrack] = useState(() => Math.min(props.track, song.tracks.length - 1));
  const panel = useRef<HTMLDivElement | null>(null);
  const lines = useRef<HTMLDivElement | null>(null);
  const [area, setArea] = useState({ width: 1200, height: 600 });
  const [charWidth] = useState(measuredCharWidth);
  useEffect(() => panel.current?.focus(), []);
  useLayoutEffect(() => {
    const el = lines.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (el.clientWidth > 0 && el.clientHeight > 0) setArea({ width: el.clientWidth, height: el.clientHeight });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const chosen = Math.min(track, song.tracks.length - 1);
  const layout = practiceLayout(song, chosen, position, settings, props.chords, area, charWidth);
  const figures = practiceFigures(song, layout, settings, props.sections);
  const strings = song.tracks[chosen]?.strings ?? 6;
  const playing = position?.playing === true;
  const countingIn = position?.countingIn === true;
  const beatLabel = countingIn ? 'Count-in' : playing ? `Beat ${layout.beat + 1}` : 'Stopped';
  return (
    <div
      className="practice-mode"
      role="dialog"
      aria-label="Practice mode"
      tabIndex={-1}
      ref={panel}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          props.onClose();
        } else if (!/^F\d+$/.test(e.key)) {
          e.stopPropagation();
        }
      }}
    >
      <header className="practice-head">
        <h2>{song.title.trim() || 'Untitled'}</h2>
        <select aria-label="Track" value={chosen} onChange={(e) => setTrack(Number(e.target.value))}>
          {song.tracks.map((t, i) => (
            <option key={i} value={i}>
              {t.name}
            </option>
          ))}
        </select>
        <button type="button" className="practice-close" aria-label="Close Practice mode" title="Close (Esc)" onClick={props.onClose}>
          ×
        </button>
      </header>
      <div className="practice-figures">
        {(
          [
            ['Bar', figures.bar],
            ['Section', figures.section],
            ['Loop', figures.loop],
            ['Speed', figures.speed],
            ['Count-in', figures.countIn],
          ] as const
        ).map(([label, value]) => (
          <div key={label} className="practice-figure">
            <span className="practice-figure-label">{label}</span>
            <strong>{value}</strong>
          </div>
        ))}
        <div
          key={`${layout.bar}-${layout.beat}-${playing}-${countingIn}`}
          className={`practice-beat${playing && !countingIn ? (layout.beat === 0 ? ' accent' : ' beat') : ''}`}
          role="status"
          aria-label={beatLabel}
        >
          {countingIn ? 'Count-in' : playing ? layout.beat + 1 : ''}
        </div>
      </div>
      <div className="practice-lines" ref={lines}>
        <TabLine line={layout.current} layout={layout} label="Current tab line" size={layout.fontSize} current strings={strings} />
        {layout.next ? <TabLine line={layout.next} layout={layout} label="Next tab line" size={layout.fontSize * 0.55} current={false} strings={strings} /> : null}
      </div>
      <footer className="practice-footer">{practiceFooter(props.keys)}</footer>
    </div>
  );
}
