// A command palette state for tests: a song open, nothing playing or shown, no workspaces or sections.

import type { PaletteState } from '../keys/palette';

export function paletteState(fields: Partial<PaletteState> = {}): PaletteState {
  return {
    hasSong: true,
    busy: false,
    playing: false,
    recording: false,
    loopSet: false,
    transport: { metronome: false, countInBars: 0 },
    browserShown: false,
    infoShown: false,
    fitLanes: false,
    workspaces: [],
    sections: [],
    ...fields,
  };
}
