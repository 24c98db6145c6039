// What each column of the launcher is given beside its track: its strip and the strips' list,
// the chain choices, its track number in slot drags and a tab column's best results. Worked out
// again on every document and session read, each is kept as the object before while its data
// is the same, so a change redraws only the columns and slots it touches.

import { useMemo } from 'react';
import type { HeaderContext } from '../arrangement/headers/controls';
import type { Song } from '../document/types';
import { strips as allStrips, type Strip } from '../mirror/strips';
import { chainChoices } from '../mixer/stripTools';
import { useBestsVersion } from '../practice/bests';
import { sectionBests } from '../practice/playAlong';
import { pageStorage } from '../settings/store';
import type { Session } from './session';
import { sameData, useSteadyList } from './steady';
import type { SectionBests } from './types';

type ChainChoice = ReturnType<typeof chainChoices>[number];

const sameStrip = (a: Strip, b: Strip) => sameData(a, b, false);
const sameChoice = (a: ChainChoice, b: ChainChoice) => a.label === b.label && sameData(a.chain, b.chain, false);
const sameColumn = (a: { strip: Strip | null; dragTrack: number }, b: { strip: Strip | null; dragTrack: number }) => a.strip === b.strip && a.dragTrack === b.dragTrack;

function sameBests(a: SectionBests | null, b: SectionBests | null): boolean {
  if (a === null || b === null) return a === b;
  if (a.track !== b.track || a.scores.size !== b.scores.size) return false;
  for (const [name, best] of a.scores) {
    const other = b.scores.get(name);
    if (!other || !sameData(best, other, false)) return false;
  }
  return true;
}

export function useColumnData(session: Session | null, song: Song, header: HeaderContext | null) {
  const mirrorState = header?.mirrorState ?? null;
  const columnStrips = useSteadyList(
    useMemo(() => (mirrorState ? allStrips(song, mirrorState) : []), [song, mirrorState]),
    sameStrip,
  );
  const choices = useSteadyList(
    useMemo(() => chainChoices(song, mirrorState?.arrangement ?? null), [song, mirrorState]),
    sameChoice,
  ) as ReturnType<typeof chainChoices>;
  // Each column's strip and its track number in slot drags, looked up once per session read.
  const columns = useSteadyList(
    useMemo(() => {
      if (!session) return [];
      const studioStrips = columnStrips.filter((c) => c.kind !== 'tab');
      let tabs = 0;
      return session.tracks.map((t, column) => {
        if (t.kind === 'tab') {
          const index = tabs++;
          return { strip: columnStrips.find((s) => s.kind === 'tab' && s.index === index) ?? null, dragTrack: column };
        }
        const at = studioStrips.findIndex((c) => c.id === t.id);
        return { strip: columnStrips.find((s) => s.kind === t.kind && s.id === t.id) ?? null, dragTrack: at >= 0 ? at : column };
      });
    }, [session, columnStrips]),
    sameColumn,
  );

  // Each tab column's best play-along results on its sections, read again on every new best.
  const bestsVersion = useBestsVersion();
  const storage = useMemo(() => pageStorage(), []);
  const bests = useSteadyList(
    useMemo(() => {
      if (!session) return [];
      let tabs = 0;
      return session.tracks.map((t): SectionBests | null => {
        if (t.kind !== 'tab') return null;
        const index = tabs++;
        const track = song.tracks[index];
        if (!track) return null;
        const name = track.name || `Track ${index + 1}`;
        const sections = t.slots.flatMap((slot) => (slot && slot.kind === 'section' ? [slot.name] : []));
        return { track: name, scores: sectionBests(storage, song, index, name, sections) };
      });
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, [session, song, storage, bestsVersion]),
    sameBests,
  );
  return { columnStrips, choices, columns, bests };
}
