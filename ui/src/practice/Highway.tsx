// The play-along game's highway: the chart's lanes scrolling toward the gold line, drawn on a
// canvas every animation frame while shown.

import { useEffect, useRef } from 'react';
import { drawHighway, highwayHeight, type Chart, type Judgement } from './playAlong';

/** The scrolling lanes, drawn every animation frame while shown. */
export function Highway(props: { chart: Chart; seconds: number; last: Judgement | null }) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const height = highwayHeight(props.chart.lanes.length);
  useEffect(() => {
    let frame = 0;
    const paint = () => {
      const el = canvas.current;
      const ctx = el?.getContext('2d') ?? null;
      if (el && ctx) {
        const width = el.clientWidth || 600;
        const ratio = window.devicePixelRatio || 1;
        const h = highwayHeight(latest.current.chart.lanes.length);
        if (el.width !== Math.round(width * ratio) || el.height !== Math.round(h * ratio)) {
          el.width = Math.round(width * ratio);
          el.height = Math.round(h * ratio);
        }
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        drawHighway(ctx, latest.current.chart, latest.current.seconds, width, latest.current.last);
      }
      frame = requestAnimationFrame(paint);
    };
    frame = requestAnimationFrame(paint);
    return () => cancelAnimationFrame(frame);
  }, []);
  const kind = props.chart.drums ? 'drum' : 'string';
  return <canvas ref={canvas} className="play-highway" role="img" aria-label={`Scrolling ${kind} lanes, lowest at bottom. Play each note at the gold line.`} style={{ width: '100%', height: `${height}px` }} />;
}
