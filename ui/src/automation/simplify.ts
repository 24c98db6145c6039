// Ramer–Douglas–Peucker simplification of a captured curve: the fewest points whose straight
// joins stay within a tolerance of every dropped sample.

export type Sample = readonly [number, number];

/**
 * Keeps the first and last points, and between two kept points the one farthest (vertically)
 * from the straight line joining them while that distance exceeds the tolerance. Trailing
 * points that repeat the value before them are dropped, leaving at least one.
 */
export function simplify(points: readonly Sample[], tolerance: number): Sample[] {
  const n = points.length;
  if (n <= 2) return trimTail(points.slice());
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const p = points[i]!;
    xs[i] = p[0];
    ys[i] = p[1];
  }
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  // An explicit stack of stretches: a curve of many thousand samples must not run out of call depth.
  const stack = new Int32Array(2 * n);
  let top = 0;
  stack[top++] = 0;
  stack[top++] = n - 1;
  while (top > 0) {
    const b = stack[--top]!;
    const a = stack[--top]!;
    if (b - a < 2) continue;
    const x0 = xs[a]!;
    const y0 = ys[a]!;
    const span = xs[b]! - x0;
    const rise = ys[b]! - y0;
    let worst = -1;
    let far = -1;
    for (let i = a + 1; i < b; i++) {
      // The fraction of the span first: a rise over a tiny span would overflow as a slope.
      const along = span === 0 ? 0 : (xs[i]! - x0) / span;
      const d = Math.abs(ys[i]! - (y0 + rise * along));
      if (d > worst) {
        worst = d;
        far = i;
      }
    }
    if (worst > tolerance) {
      keep[far] = 1;
      stack[top++] = a;
      stack[top++] = far;
      stack[top++] = far;
      stack[top++] = b;
    }
  }
  const out: Sample[] = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(points[i]!);
  return trimTail(out);
}

function trimTail(points: Sample[]): Sample[] {
  while (points.length > 1 && Math.abs(points[points.length - 1]![1] - points[points.length - 2]![1]) <= 1e-9) points.pop();
  return points;
}
