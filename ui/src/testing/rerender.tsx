// A component whose props a test changes from outside, to rerender what it makes.

import { useState, type ReactNode } from 'react';

let setter: ((props: never) => void) | null = null;

export function Rerender<P>(props: { initial: P; make: (props: P) => ReactNode }) {
  const [current, set] = useState(props.initial);
  setter = set as (props: never) => void;
  return <>{props.make(current)}</>;
}

Rerender.set = <P,>(props: P): void => {
  setter?.(props as never);
};
