// The studio layout around the score: the browser column with its resizer, the score column,
// the bottom bar with the detail tabs and the footer, and the resizable detail pane. It also
// answers the plug-in browser window's insert requests and imports announced by other windows
// (layout/useLayoutRequests), and gives the pane's faces their services (layout/useLayoutController,
// see FaceProps): the effect catalogue and sampled instruments read once, the plug-in parameter
// set, the built-in effect add, the selected arrangement row with its automation context, the
// slot polling gate and the two dialog slots. The parts it draws are in layout/LayoutParts.

import { paneHeight } from './studioLayout';
import { browserColumn, detailTabs, faceBody, layoutDialogs, mixerOnly, panelsColumn, scoreColumn } from './layout/LayoutParts';
import { PaneResizer } from './layout/Resizers';
import { FACE_LABELS, type StudioLayoutProps } from './layout/types';
import { useLayoutController } from './layout/useLayoutController';
import { useLayoutRequests } from './layout/useLayoutRequests';
import { useLayoutRoom } from './layout/useLayoutRoom';

export { IMPORT_COMMANDS, LANE_SELECTED } from './layout/useLayoutRequests';
export { layoutParamSetter } from './layout/paramSetter';
export type { PaneProps, StudioLayoutProps } from './layout/types';

export function StudioLayout(props: StudioLayoutProps) {
  const { kind, layout, layoutStore, hasSong } = props;
  const controller = useLayoutController(props);
  useLayoutRequests(props, controller);
  const { box, bottom, upper, max } = useLayoutRoom();
  const { busy, covers, face, pane, dialog } = controller;

  const height = paneHeight(layout.detailHeight, face, max);
  const showBrowser = layout.browser && !covers && kind !== 'score';
  const dialogs = layoutDialogs(props, controller);

  if (kind === 'mixer') {
    return (
      <div className="studio-layout mixer-only" ref={box}>
        {dialog === 'packs' ? dialogs : null}
        {mixerOnly(props, pane)}
      </div>
    );
  }

  return (
    <div className={`studio-layout ${kind}`} ref={box}>
      {dialogs}
      <div className={`studio-upper${layout.browserSide === 'right' ? ' browser-right' : ''}`} ref={upper}>
        {showBrowser ? browserColumn(props, controller) : null}
        {kind === 'panels' ? panelsColumn(props, controller) : scoreColumn(props, controller)}
      </div>
      {kind === 'full' && face && hasSong ? <PaneResizer height={height} max={max} set={(h) => layoutStore.change({ detailHeight: h })} /> : null}
      <div className={`bottom-bar${kind !== 'score' ? ' studio-tabs' : ''}`} ref={bottom}>
        {detailTabs(props, controller)}
        {props.footer}
      </div>
      {kind !== 'panels' && hasSong ? props.stepEntry : null}
      {kind === 'full' && face && hasSong ? (
        <section className="device-pane" aria-label={FACE_LABELS[face]} style={{ height }}>
          {faceBody(props, controller, face)}
        </section>
      ) : null}
      {busy > 0 ? <span className="visually-hidden" role="status">Applying the change…</span> : null}
    </div>
  );
}
