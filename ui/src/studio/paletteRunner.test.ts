import { describe, expect, it } from 'vitest';
import { paletteEntries } from '../keys/palette';
import { KeyStore } from '../keys/store';
import { paletteState } from '../testing/palette';
import { MemoryStorage } from '../testing/storage';
import { runPaletteEntry, withAvailability, type PaletteRunContext } from './paletteRunner';

function context(log: string[]): PaletteRunContext {
  return {
    run: (id) => (log.push(`run ${id}`), true),
    speed100: () => log.push('speed100'),
    countIn: () => log.push('countIn'),
    setDensity: (d) => log.push(`density ${d}`),
    toggleFitLanes: () => log.push('fit'),
    switchWorkspace: (id) => log.push(`workspace ${id}`),
    loopSection: (i) => log.push(`loop ${i}`),
    goToSection: (i) => log.push(`go ${i}`),
    openPracticeLog: () => log.push('log'),
    openKeys: () => log.push('keys'),
  };
}

const state = paletteState({ workspaces: [{ id: 'mine', name: 'Mine' }], sections: [{ name: 'Intro' }, { name: 'Chorus' }] });

describe('the palette runner', () => {
  it('gives every palette entry an action or disables it', () => {
    const log: string[] = [];
    const ctx = context(log);
    const entries = withAvailability(paletteEntries(state, () => {}, new KeyStore(new MemoryStorage())), ctx);
    const disabled: string[] = [];
    for (const e of entries) {
      if (e.disabled) disabled.push(e.id);
      else expect(runPaletteEntry(e.id, ctx), e.id).toBe(true);
    }
    expect(disabled).toEqual(['trainer', 'setup', 'guitar', 'audio', 'foot', 'stepEntry', 'export', 'helpTopics', 'ask', 'customise']);
    expect(log).toContain('run play.metronome');
    expect(log).toContain('run practice.loop');
    expect(log).toContain('workspace mine');
    expect(log).toContain('loop 1');
    expect(log).toContain('go 0');
    expect(log).toContain('density large');
    expect(log).toContain('keys');
  });

  it('runs a dialog entry once its view gives the opener', () => {
    const log: string[] = [];
    const ctx = { ...context(log), openAsk: () => log.push('ask') };
    expect(runPaletteEntry('ask', ctx)).toBe(true);
    expect(runPaletteEntry('setup', ctx)).toBe(false);
    expect(runPaletteEntry('nonsense', ctx)).toBe(false);
    expect(log).toEqual(['ask']);
  });
});
