// The play-along game's dialog: choose the part, difficulty and input, play along with the
// scrolling highway, then see the results with stars, rank, a tip and the player's best. The
// controller (usePlayAlongGame.ts) holds the game; PlayAlongViews.tsx and PlayAlongResults.tsx
// draw its parts.

import { PlayAlongResults } from './PlayAlongResults';
import { PlayGame, PlayIntro, PlayOptions } from './PlayAlongViews';
import { usePlayAlongGame, type PlayAlongDialogProps } from './usePlayAlongGame';

export type { PlayAlongDialogProps } from './usePlayAlongGame';
export { Highway } from './Highway';

export function PlayAlongDialog(props: PlayAlongDialogProps) {
  const g = usePlayAlongGame(props);
  const { intro, running, results, busy } = g;
  return (
    <div className="scrim">
      <section className="dialog play-along" role="dialog" aria-label="Play-along game" onKeyDown={g.onKeyDown}>
        <div className="dialog-head">
          <div className="eyebrow">PRACTICE · PLAY ALONG</div>
          <h2>{g.song.title.trim() || 'Play your part'}</h2>
          <button type="button" disabled={busy || running} onClick={props.onClose}>
            Close
          </button>
        </div>
        {intro && !running && !results ? <PlayIntro g={g} /> : null}
        {!intro && !running && !results ? <PlayOptions g={g} /> : null}
        {!results ? <PlayGame g={g} /> : <PlayAlongResults results={results} comparison={g.comparison} onAgain={g.again} />}
        {/* Last, so that the game never takes the dialog's button-row place. */}
        <p className="dialog-error" role="alert">
          {g.error}
        </p>
      </section>
    </div>
  );
}
