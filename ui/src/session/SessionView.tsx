// The clip launcher: one column per track and one row per scene, the main column with the scene
// launches, "Stop all" and "Back to Arrangement", a small mixer under each column, the message
// line and the actions. The session is the window store's (read by the store after each change
// while the view shows); launching and stopping go straight to the back end, edits of the
// session through the document client. Slots are dragged to other slots and to the Arrangement;
// arrangement clips carried here land in a slot of their own track. What the view does is the
// controller's (useSessionController); this draws it.

import { shownKeys } from '../keys/display';
import { MainColumn } from './MainColumn';
import { actionsText, LOADING_SESSION } from './session';
import { SessionColumn } from './SessionColumn';
import { useSessionController, type SessionViewProps } from './useSessionController';
import { skipped } from './window';

export type { SessionViewProps } from './useSessionController';

export function SessionView(props: SessionViewProps) {
  const { client, transport } = props;
  const c = useSessionController(props);
  const { session, part } = c;
  if (!session || !part) {
    return (
      <section className="session-view" aria-label="Session" data-help="sessionView" ref={c.view}>
        <p className="muted pane-empty" role="status">
          {LOADING_SESSION}
        </p>
      </section>
    );
  }

  const { rows, win, geometry: g } = part;
  const gridColumns = session.tracks.length + 1;
  const [firstColumn, pastColumns] = win.cols;
  const mainDrawn = pastColumns === gridColumns && firstColumn < pastColumns;
  // One spacer holds every column when none is drawn.
  const skippedBefore = pastColumns > firstColumn ? firstColumn : gridColumns;
  const skippedAfter = pastColumns > firstColumn ? gridColumns - pastColumns : 0;

  return (
    <section className="session-view" aria-label="Session" data-help="sessionView" ref={c.view}>
      {c.carrying ? (
        <p className="session-notice carry" role="status" aria-label="Carrying a clip">
          Drop the clip on an empty slot of {c.carryName} (Esc cancels).
        </p>
      ) : c.message ? (
        <p className="session-notice" role="status" aria-label="Session message">
          {c.message}{' '}
          <button type="button" onClick={c.dismiss}>
            Dismiss
          </button>
        </p>
      ) : null}
      <div className="session-grid" tabIndex={0} role="grid" aria-label="Clip slots" ref={c.grid} onKeyDown={c.onKey}>
        {skippedBefore > 0 ? <div className="session-skipped" aria-hidden="true" style={{ width: skipped(skippedBefore, g.colPitch, g.colGap) }} /> : null}
        {session.tracks.slice(firstColumn, Math.min(pastColumns, session.tracks.length)).map((t, at) => {
          const ti = firstColumn + at;
          return (
            <SessionColumn
              key={t.id}
              transport={transport}
              dragTrack={c.columns[ti]?.dragTrack ?? ti}
              track={t}
              index={ti}
              scenes={session.scenes.length}
              quantise={session.launchQuantise}
              rows={rows}
              firstRow={win.rows[0]}
              pastRows={win.rows[1]}
              rowPitch={g.rowPitch}
              rowGap={g.rowGap}
              strip={c.columns[ti]?.strip ?? null}
              header={c.header}
              tools={c.stripTools}
              mixer={props.options?.mixer ?? true}
              all={c.columnStrips}
              choices={c.choices}
              chosenRow={c.choice?.track === ti ? c.choice.row : null}
              dropRow={c.drop?.track === ti ? c.drop.row : null}
              carrying={c.carrying ? c.carrying.track : null}
              launchKey={c.launchKey}
              disabled={client.changingDocument}
              actions={c.actions}
              bests={c.bests[ti] ?? null}
            />
          );
        })}
        {skippedAfter > 0 ? <div className="session-skipped" aria-hidden="true" style={{ width: skipped(skippedAfter, g.colPitch, g.colGap) }} /> : null}
        {mainDrawn ? <MainColumn session={session} rows={rows} transport={transport} header={c.header} masterMode={props.masterMode?.() ?? 'read'} disabled={client.changingDocument} actions={c.actions} /> : null}
      </div>
      <div className="session-actions">
        {c.chosenSlot?.id ? (
          <button type="button" disabled={client.changingDocument} onClick={c.copyToArrangement}>
            Copy the chosen clip to the Arrangement (at the insert marker or playhead)
          </button>
        ) : null}
        <span>{actionsText(session.launchQuantise, c.launchKey, shownKeys('session.scene.1', props.keys), shownKeys('session.scene.9', props.keys))}</span>
      </div>
    </section>
  );
}
