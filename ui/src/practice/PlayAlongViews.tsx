// The play-along dialog's parts before the results: how to play, the choice of part, difficulty
// and input, and the game itself (the highway, the score line and Start or Stop).

import { inputLabel } from '../audio/audio';
import { MidiPortSelect } from '../controls/MidiPortSelect';
import { Highway } from './Highway';
import { DIFFICULTIES, DIFFICULTY_LABEL, type Difficulty } from './playAlong';
import type { PlayAlongController } from './usePlayAlongGame';

export function PlayIntro({ g }: { g: PlayAlongController }) {
  return (
    <div className="play-intro">
      <h3>How to play</h3>
      <ol>
        <li>
          <strong>Pick your part and how you'll play it.</strong> A MIDI keyboard, e-drums or MIDI guitar: choose MIDI and the device. A guitar or bass into your interface: choose Audio input and its channel, then run Preferences → Audio → Detect latency once so your notes are placed exactly.
        </li>
        <li>
          <strong>Play each note as it reaches the gold line.</strong> Lanes are the strings, lowest at the bottom like tab, with the fret on each note. Muted notes (x) aren't judged.
        </li>
        <li>
          <strong>Start, count in, play.</strong> The count-in and speed are your practice settings, so slow it down or loop a hard part there. Hits in a row raise the multiplier; Stop (F8) shows your results and your best.
        </li>
      </ol>
      <p className="muted">Easy plays the root of each chord with wider timing; Expert is the whole part, tight.</p>
      <button type="button" className="primary" onClick={g.closeIntro}>
        Got it
      </button>
    </div>
  );
}

export function PlayOptions({ g }: { g: PlayAlongController }) {
  const { settings, busy, change, facts, best } = g;
  return (
    <div className="play-options">
      <label>
        Part{' '}
        <select value={g.track} disabled={busy} onChange={(e) => g.setTrack(Number(e.target.value))}>
          {g.song.tracks.map((t, i) => (
            <option key={i} value={i}>
              {t.name || `Track ${i + 1}`}
            </option>
          ))}
        </select>
      </label>{' '}
      <label>
        Difficulty{' '}
        <select value={settings.difficulty} disabled={busy} onChange={(e) => change({ difficulty: e.target.value as Difficulty })}>
          {DIFFICULTIES.map((d) => (
            <option key={d} value={d}>
              {DIFFICULTY_LABEL[d]}
            </option>
          ))}
        </select>
      </label>{' '}
      <label>
        Input{' '}
        <select value={settings.input} disabled={busy} onChange={(e) => change({ input: e.target.value === 'audio' ? 'audio' : 'midi' })}>
          <option value="midi">MIDI</option>
          <option value="audio">Audio input</option>
        </select>
      </label>{' '}
      {settings.input === 'midi' ? (
        <label>
          MIDI device{' '}
          <MidiPortSelect disabled={busy} ports={g.inputs} port={settings.port} onChange={(port) => change({ port })} placeholder="Choose a device" missing="hidden" />
        </label>
      ) : (
        <label>
          Audio channel{' '}
          <select value={settings.channel} disabled={busy} onChange={(e) => change({ channel: Number(e.target.value) })}>
            {Array.from({ length: g.channels }, (_, i) => (
              <option key={i} value={i}>
                {facts ? inputLabel(facts, i) : `Input ${i + 1}`}
              </option>
            ))}
          </select>
        </label>
      )}
      {settings.input === 'audio' ? (
        <p className="muted">
          Use Preferences → Audio → Detect latency before playing. {facts?.roundTripMs != null ? `Measured round trip: ${facts.roundTripMs.toFixed(1)} ms.` : 'Latency has not been measured.'}
        </p>
      ) : null}
      <p className="play-best">
        {best
          ? `Your best on ${DIFFICULTY_LABEL[settings.difficulty]}: ${best.score}${best.rank ? ` (rank ${best.rank})` : ''}, ${Math.round(best.accuracy * 100)}% accuracy`
          : `No best yet on ${DIFFICULTY_LABEL[settings.difficulty]} for this part.`}
      </p>
      <p className="muted">Notes scroll toward the gold line. Muted notes (x) are not judged. Count-in and speed follow your practice settings.</p>
      <button type="button" disabled={busy} onClick={g.readAgain}>
        Refresh chart and inputs
      </button>{' '}
      <button type="button" onClick={() => g.setIntro(true)}>
        How to play
      </button>
    </div>
  );
}

export function PlayGame({ g }: { g: PlayAlongController }) {
  const { chart, last, running, busy, props } = g;
  const pos = props.position;
  return (
    <div className="play-game">
      {chart ? (
        <>
          <p className="muted">
            {g.unmuted} of {chart.fullNotes} notes · {DIFFICULTY_LABEL[chart.difficulty]}
          </p>
          <Highway chart={chart} seconds={running ? (pos?.seconds ?? 0) : 0} last={last} />
        </>
      ) : null}
      <p className="play-score" role="status">
        <span>Score {last?.score ?? 0}</span> <span>Streak {last?.streak ?? 0}</span> <span>×{last?.multiplier ?? 1}</span> <span className="play-status">{g.status}</span>
      </p>
      {running && props.note ? <p className="muted">{props.note}</p> : null}
      {running ? (
        <button type="button" className="primary" disabled={busy} onClick={() => void g.stopGame()}>
          Stop and show results{props.stopKey ? ` (${props.stopKey})` : ''}
        </button>
      ) : (
        <button type="button" className="primary" disabled={!g.canStart} onClick={() => void g.start()}>
          Start play-along
        </button>
      )}
    </div>
  );
}
