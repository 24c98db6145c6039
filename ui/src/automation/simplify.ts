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
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  // An explicit stack: a curve of many thousand samples must not run out of call depth.
  const stack: Array<[number, number]> = [[0, n - 1]];
  while (stack.length > 0) {
    const [a, b] = stack.pop()!;
    if (b - a < 2) continue;
    const [x0, y0] = points[a]!;
    const [x1, y1] = points[b]!;
    const span = x1 - x0;
    let worst = -1;
    let far = -1;
    for (let i = a + 1; i < b; i++) {
      const [x, y] = points[i]!;
      const line = span === 0 ? y0 : y0 + ((y1 - y0) * (x - x0)) / span;
      const d = Math.abs(y - line);
      if (d > worst) {
        worst = d;
        far = i;
      }
    }
    if (worst > tolerance) {
      keep[far] = 1;
      stack.push([a, far], [far, b]);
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
