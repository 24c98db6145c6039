// The launcher's main column: a launch per scene, "+ Scene", "Stop all", "Back to Arrangement"
// and the master gain.

import { memo, useSyncExternalStore } from 'react';
import { MasterGain, type HeaderContext } from '../arrangement/headers/controls';
import type { TransportStore } from '../transport/store';
import { scenePlaying, type Session } from './session';
import type { SlotActions } from './types';

/** The scene launches, "+ Scene", "Stop all" and "Back to Arrangement": drawn again only when a scene starts or stops playing. */
export const MainColumn = memo(function MainColumn(p: { session: Session; rows: number; transport: TransportStore; header: HeaderContext | null; masterMode: string; disabled: boolean; actions: SlotActions }) {
  const { session, transport } = p;
  // Which scenes play, and whether the session is active, as one text per snapshot.
  const state = useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => {
      const live = transport.position?.session ?? null;
      let key = live?.active ? 'a' : '-';
      for (let row = 0; row < session.scenes.length; row++) key += scenePlaying(session, live, row) ? '1' : '0';
      return key;
    },
  );
  const active = state[0] === 'a';
  const direct = p.actions.direct;
  return (
    <div className="session-column session-main" role="row" aria-label="Main">
      <div className="session-title">Main</div>
      <div className="session-slots">
        {Array.from({ length: p.rows }, (_, row) => {
          const scene = session.scenes[row];
          if (!scene) {
            return (
              <div key={row} className="session-scene empty" data-row={row}>
                {row === session.scenes.length ? (
                  <button type="button" className="scene-add" title="A new scene in this row: a row of slots to record or drop clips into" disabled={p.disabled} onClick={() => p.actions.addScene()}>
                    + Scene
                  </button>
                ) : null}
              </div>
            );
          }
          const playing = state[row + 1] === '1';
          return (
            <div key={row} className={`session-scene${scene.section ? '' : ' extra'}${playing ? ' playing' : ''}`} aria-current={playing || undefined} data-row={row}>
              <button
                type="button"
                className="scene-launch"
                aria-label={`Launch scene ${scene.name}`}
                title={`Launch every track's clip in this row${row < 9 ? ` (${row + 1})` : ''}`}
                onClick={() => direct('launch_scene', { row })}
              >
                ▶
              </button>
              <span className="scene-name">{scene.name}</span>
              {scene.section && scene.rigs.length > 0 ? (
                <span className="scene-rig" data-help="sectionRig" title={`Launching this section changes the guitar to the ${scene.rigs.join(' and ')} rig`}>
                  {scene.rigs.join(' · ')}
                </span>
              ) : null}
              {scene.tempo !== null ? <span className="scene-tempo">{`${Math.round(scene.tempo * 100) / 100} BPM`}</span> : null}
            </div>
          );
        })}
      </div>
      <div className="session-foot">
        <button type="button" className="session-stop all" aria-label="Stop all clips" title="Stop every launched clip (at the launch quantise)" onClick={() => direct('stop_all')}>
          Stop all
        </button>
        <button
          type="button"
          className={`back-to-arrangement${active ? ' lit' : ''}`}
          aria-pressed={active}
          disabled={!active}
          title="Every track plays the Arrangement again"
          onClick={() => direct('back_to_arrangement')}
        >
          Back to Arrangement
        </button>
        {p.header ? (
          <div className="session-mixer main">
            <MasterGain ctx={p.header} mode={p.masterMode} />
          </div>
        ) : null}
      </div>
    </div>
  );
});
