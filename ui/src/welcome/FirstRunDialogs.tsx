// The first-run flow's own dialogs (the set-up wizard, the tour and the welcome), as the flow's
// state says; the guitar set-up and the customising panel are the studio root's.

import { useSyncExternalStore } from 'react';
import type { KeyStore } from '../keys/store';
import type { Layout } from '../settings/layout';
import type { FirstRunFlow } from './flow';
import { SetupWizard } from './SetupWizard';
import { Tour } from './Tour';
import { tourFor } from './tour';
import { Welcome } from './Welcome';

export const MAKE_IT_YOURS = { label: 'Make it yours…', title: 'Move, show and hide every part of the window, and keep it as your workspace' };

export function useFlowState(flow: FirstRunFlow | null) {
  return useSyncExternalStore(
    (l) => flow?.subscribe(l) ?? (() => {}),
    () => flow?.state ?? null,
  );
}

export function FirstRunDialogs(props: { flow: FirstRunFlow; layout: Layout; keys: KeyStore }) {
  const { flow } = props;
  const state = useFlowState(flow);
  const dialog = state?.dialog ?? null;
  if (!dialog) return null;
  if (dialog.kind === 'wizard') {
    return <SetupWizard key={dialog.mode} mode={dialog.mode} answers={dialog.answers} name={dialog.name} onBuilt={(a, change) => flow.wizardBuilt(a, change)} onSkip={() => flow.wizardSkipped()} />;
  }
  if (dialog.kind === 'tour') {
    return (
      <Tour
        steps={tourFor(dialog.goals, props.layout, props.keys)}
        extra={dialog.extra ? { ...MAKE_IT_YOURS, run: () => flow.tourClosed(true) } : undefined}
        onClose={() => flow.tourClosed(false)}
      />
    );
  }
  return <Welcome keys={props.keys} onClose={(way) => flow.welcomeClosed(way)} />;
}
