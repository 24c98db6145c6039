// The parts the studio layout draws: a face in the pane (or why none shows), the layout's two
// dialogs, the browser column, the panels column of a window whose score went to its own, the
// score column taking drops, and the detail tabs of the bottom bar.

import type { ReactNode } from 'react';
import { shownKeys } from '../../keys/display';
import { SoundBrowser, samplingTrack } from '../../browser/SoundBrowser';
import { SamplingDialog } from '../../browser/SamplingDialog';
import { carriesTrackItem, heldPayloads } from '../../browser/drag';
import { detailTabTitle, readPluginRef, UNREADABLE_PLUGIN } from '../studioLayout';
import { BrowserResizer } from './Resizers';
import { FACE_LABELS, type PaneProps, type StudioLayoutProps } from './types';
import type { LayoutController } from './useLayoutController';

export type FaceName = keyof typeof FACE_LABELS;

/** A face's body in the pane: the face given the pane's services, or why it cannot show yet. */
export function faceBody(props: StudioLayoutProps, c: LayoutController, f: FaceName): ReactNode {
  const render = { clip: props.clipFace, devices: props.devicesFace, mixer: props.mixerFace, routing: props.routingFace }[f];
  return !props.hasSong || !c.pane ? (
    <p className="muted pane-empty">Open a song to get started.</p>
  ) : !c.trackSettings ? (
    <p className="muted pane-empty">Loading track settings…</p>
  ) : render ? (
    <div className="pane-face" data-face={f}>
      {render(c.pane)}
    </div>
  ) : (
    <div className="pane-face" data-face={f} />
  );
}

/** The dialog the layout shows: the plug-in packs, or sampling for the cursor's tab track. */
export function layoutDialogs(props: StudioLayoutProps, c: LayoutController): ReactNode {
  const { dialog, setDialog, packsClosed, song } = c;
  return dialog === 'packs' && props.packsDialog ? (
    props.packsDialog(() => {
      setDialog(null);
      const closed = packsClosed.current;
      packsClosed.current = null;
      closed?.();
    })
  ) : dialog === 'sampling' && song?.tracks[props.track] ? (
    <SamplingDialog shell={props.shell} track={samplingTrack(song.tracks[props.track]!)} onClose={() => setDialog(null)} />
  ) : null;
}

/** The mixer window's layout: the Mixer face alone. */
export function mixerOnly(props: StudioLayoutProps, pane: PaneProps | null): ReactNode {
  return (
    <section className="device-pane" aria-label="Mixer">
      {props.hasSong && pane && props.mixerFace ? (
        <div className="pane-face" data-face="mixer">
          {props.mixerFace(pane)}
        </div>
      ) : props.hasSong ? (
        <div className="pane-face" data-face="mixer" />
      ) : (
        <p className="muted pane-empty">Open a song in the main window to mix it here.</p>
      )}
    </section>
  );
}

/** The sound browser and its resizer. */
export function browserColumn(props: StudioLayoutProps, c: LayoutController): ReactNode {
  const { layout, layoutStore, kind, client } = props;
  const browserWidth = kind === 'panels' ? Math.max(300, layout.browserWidth) : layout.browserWidth;
  return (
    <>
      <SoundBrowser
        width={browserWidth}
        shell={props.shell}
        runner={c.runner}
        hasSong={props.hasSong}
        track={props.track}
        songTrack={client.document?.song.tracks[props.track] ?? null}
        trackSettings={c.trackSettings}
        project={c.project}
        selectedLane={props.selectedLane ?? null}
        disabled={c.busy > 0}
        inserting={c.insertingShown}
        keys={props.keys}
        insertPlugin={(info) => {
          const plugin = readPluginRef(info.raw);
          if (!plugin) return props.showError(UNREADABLE_PLUGIN);
          void c.insertPlugin(info.kind, plugin).then((text) => text !== '' && props.showError(text));
        }}
        addEffect={(effectKind) => c.addEffect(effectKind)}
        popOut={props.popOutPlugins}
        openPacks={
          props.packsDialog
            ? (closed) => {
                c.packsClosed.current = closed ?? null;
                c.setDialog('packs');
              }
            : undefined
        }
        close={() => layoutStore.change({ browser: false })}
        showError={props.showError}
        openSong={(path) => props.openSong?.(path)}
      />
      <BrowserResizer width={layout.browserWidth} side={layout.browserSide} set={(w) => layoutStore.change({ browserWidth: w })} />
    </>
  );
}

/** The devices and the mixer (or routing) of a window whose score and arrangement have their own. */
export function panelsColumn(props: StudioLayoutProps, c: LayoutController): ReactNode {
  const { layout, hasSong } = props;
  const popKey = shownKeys('view.popOut', props.keys);
  return (
    <div className="studio-panels">
      <p className="panels-note">
        <strong>Score &amp; Arrangement</strong> are in their own window: the devices and mixer have this one.
        {props.showScoreWindow ? (
          <button type="button" onClick={props.showScoreWindow}>
            Show score window
          </button>
        ) : null}
        {props.dock ? (
          <button type="button" title={`Put the score and arrangement back in this window${popKey ? ` (${popKey})` : ''}`} onClick={props.dock}>
            ⇲ Dock back
          </button>
        ) : null}
      </p>
      {hasSong ? (
        <>
          <section className="device-pane" aria-label="Track devices">
            {faceBody(props, c, 'devices')}
          </section>
          <section className="device-pane" aria-label={layout.detailTab === 'routing' ? 'Routing' : 'Mixer'}>
            {faceBody(props, c, layout.detailTab === 'routing' ? 'routing' : 'mixer')}
          </section>
        </>
      ) : (
        <p className="muted pane-empty">Open a song to shape its sound.</p>
      )}
    </div>
  );
}

/** The score column: the recording panels and the score; a track item dropped on it goes to the cursor's track. */
export function scoreColumn(props: StudioLayoutProps, c: LayoutController): ReactNode {
  const { hasSong } = props;
  return (
    <div
      className="score-column"
      data-view-drop="score"
      onDragOver={(e) => {
        if (!hasSong || !carriesTrackItem(Array.from(e.dataTransfer.types))) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={(e) => {
        if (!hasSong || !carriesTrackItem(Array.from(e.dataTransfer.types))) return;
        e.preventDefault();
        void c.dropOnTrack(heldPayloads(e.dataTransfer));
      }}
    >
      {props.recording}
      {props.score}
    </div>
  );
}

/** The bottom bar's detail tabs: Mixer and Routing in the panels window, Clip and Devices in the full one. */
export function detailTabs(props: StudioLayoutProps, c: LayoutController): ReactNode {
  const { kind, layout, layoutStore, hasSong } = props;
  if (kind === 'panels') {
    return (
      <div className="detail-tabs" role="group" aria-label="Detail view" data-help="detailTabs">
        {(['mixer', 'routing'] as const).map((tab) => {
          const pressed = tab === 'routing' ? layout.detailTab === 'routing' : layout.detailTab !== 'routing';
          return (
            <button key={tab} type="button" aria-pressed={pressed} title={`Show the ${FACE_LABELS[tab]} under the devices`} onClick={() => layoutStore.change({ detailTab: tab })}>
              {tab.toUpperCase()}
            </button>
          );
        })}
      </div>
    );
  }
  if (kind !== 'full') return null;
  const keys = { detail: shownKeys('view.detail', props.keys), clipDevices: shownKeys('view.clipDevices', props.keys) };
  return (
    <div className="detail-tabs" role="group" aria-label="Detail view" data-help="detailTabs">
      {(['clip', 'devices'] as const).map((tab) => {
        const showing = c.face === tab && hasSong;
        return (
          <button key={tab} type="button" aria-pressed={showing} title={detailTabTitle(tab, showing, hasSong ? props.track + 1 : null, keys)} onClick={() => layoutStore.toggleDetail(tab)}>
            {tab.toUpperCase()}
          </button>
        );
      })}
    </div>
  );
}
