// A fader bound to its automation target: it shows the recorder's value while the recorder
// captures that target, hands grab, move and release to the recorder, and commits a released
// value as a plain mix change only when the recorder is not writing the target.

import { useSyncExternalStore } from 'react';
import { CommitSlider, type SliderProps } from '../controls/Slider';
import type { AutomationRecorder } from './recorder';
import type { Target } from './targets';

export type FaderRecorder = Pick<AutomationRecorder, 'grab' | 'move' | 'release' | 'capturedValue' | 'isCapturing' | 'subscribe'>;

/** The slider's callbacks and shown value for a bound target. */
export function faderBinding(recorder: FaderRecorder, target: Target | null, value: number, commit: (v: number) => void) {
  const captured = target ? recorder.capturedValue(target.key) : null;
  return {
    value: captured ?? value,
    grab: () => target && recorder.grab(target),
    input: (v: number) => target && recorder.move(target, v),
    release: () => target && recorder.release(target),
    commit: (v: number) => {
      if (!target || !recorder.isCapturing(target.key)) commit(v);
    },
  };
}

export function AutomationFader(props: Omit<SliderProps, 'grab' | 'input' | 'release'> & { recorder: FaderRecorder; target: Target | null }) {
  const { recorder, target, ...slider } = props;
  // The recorder changes with every transport report while playing; the fader follows only the
  // value it draws (its target's captured value), so a report that leaves that value draws nothing.
  useSyncExternalStore(
    (l) => recorder.subscribe(l),
    () => (target ? recorder.capturedValue(target.key) : null),
  );
  const bound = faderBinding(recorder, target, props.value, props.commit);
  return <CommitSlider {...slider} value={bound.value} commit={bound.commit} grab={bound.grab} input={bound.input} release={bound.release} />;
}
