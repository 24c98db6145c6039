// The play-along game's results: stars, rank, the player's best before, a tip and the figures.

import { DIFFICULTY_LABEL, tipFor, type Comparison, type Results } from './playAlong';

export function PlayAlongResults(props: { results: Results; comparison: Comparison | null; onAgain(): void }) {
  const r = props.results;
  const c = props.comparison;
  const tip = tipFor(r);
  const figures: Array<[string, string]> = [
    ['Score', `${r.score} / ${r.maxScore}`],
    ['Hits', `${r.hits} / ${r.total}`],
    ['Early', String(r.early)],
    ['Late', String(r.late)],
    ['Misses', String(r.misses)],
    ['Wrong notes', String(r.wrong)],
    ['Best streak', String(r.bestStreak)],
    ['Perfect', String(r.perfect)],
    ['Good', String(r.good)],
    ['OK', String(r.ok)],
  ];
  return (
    <div className="play-results">
      <h3>Results · {DIFFICULTY_LABEL[r.difficulty]}</h3>
      <div className="play-stars" aria-label={`${r.stars} of 5 stars`}>
        {'★'.repeat(r.stars)}
        {'☆'.repeat(5 - r.stars)}
      </div>
      <p>{r.rank ? `Rank ${r.rank}` : 'Rank — (unfinished)'}</p>
      {c?.isNew ? <p className="play-new-best">New best!{c.previous ? ` Up from ${c.previous.score}.` : ''}</p> : c?.previous ? <p>Your best: {c.previous.score}{c.previous.rank ? ` (rank ${c.previous.rank})` : ''}</p> : null}
      {tip ? <p className="play-tip">{tip}</p> : null}
      <dl className="play-figures">
        {figures.map(([k, v]) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
      <button type="button" className="primary" onClick={props.onAgain}>
        Play again
      </button>
    </div>
  );
}
