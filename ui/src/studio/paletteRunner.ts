// What each entry of the command palette does in a studio window. Most entries are commands of
// the runner; the rest open a dialog, change the layout or loop a section. An entry whose action
// this window does not have stays disabled in the palette.

import type { Density } from '../settings/layout';
import type { PaletteEntry } from '../keys/palette';

export interface PaletteRunContext {
  /** The command runner (command ids of the key table); true when it acted. */
  run(commandId: string): boolean;
  /** Sets the practice speed to 100%. */
  speed100(): void;
  countIn(): void;
  setDensity(density: Density): void;
  toggleFitLanes(): void;
  switchWorkspace(id: string): void;
  loopSection(index: number): void;
  goToSection(index: number): void;
  openPracticeLog(): void;
  /** Opens the Options dialog on the Keys tab. */
  openKeys(): void;
  // Entries whose dialogs other views build; missing ones leave their entries disabled.
  openTrainer?(): void;
  openSetup?(): void;
  openGuitarSetup?(): void;
  openAudioSetup?(): void;
  openFootController?(): void;
  openStepEntry?(): void;
  openExportAudio?(): void;
  openHelpTopics?(): void;
  openAsk?(): void;
  openCustomise?(): void;
}

/** Entries that run a command of the runner, by palette id. */
const COMMAND_OF: Readonly<Record<string, string>> = {
  open: 'file.open',
  new: 'file.new',
  save: 'file.save',
  play: 'play.playStop',
  loop: 'practice.loop',
  slower: 'practice.slower',
  faster: 'practice.faster',
  metronome: 'play.metronome',
  practiceMode: 'view.practiceMode',
  arrangement: 'view.arrangement',
  session: 'view.session',
  mixer: 'view.mixer',
  devices: 'view.devices',
  browser: 'view.browser',
  goto: 'edit.goToBar',
  info: 'view.info',
  shortcuts: 'help.shortcuts',
  record: 'play.record',
};

type Optional = Exclude<keyof PaletteRunContext, 'run' | 'speed100' | 'countIn' | 'setDensity' | 'toggleFitLanes' | 'switchWorkspace' | 'loopSection' | 'goToSection' | 'openPracticeLog' | 'openKeys'>;

/** Entries that open a dialog of another view, by palette id. */
const DIALOG_OF: Readonly<Record<string, Optional>> = {
  trainer: 'openTrainer',
  setup: 'openSetup',
  guitar: 'openGuitarSetup',
  audio: 'openAudioSetup',
  foot: 'openFootController',
  stepEntry: 'openStepEntry',
  export: 'openExportAudio',
  helpTopics: 'openHelpTopics',
  ask: 'openAsk',
  customise: 'openCustomise',
};

/** Whether this window can run the entry at all (whatever the song and transport say). */
export function paletteEntryAvailable(id: string, ctx: PaletteRunContext): boolean {
  const dialog = DIALOG_OF[id];
  if (dialog) return typeof ctx[dialog] === 'function';
  return true;
}

/** Runs a palette entry; false when this window has no action for it. */
export function runPaletteEntry(id: string, ctx: PaletteRunContext): boolean {
  const command = COMMAND_OF[id];
  if (command) return ctx.run(command);
  const dialog = DIALOG_OF[id];
  if (dialog) {
    const open = ctx[dialog];
    if (typeof open !== 'function') return false;
    open.call(ctx);
    return true;
  }
  if (id === 'speed100') ctx.speed100();
  else if (id === 'countin') ctx.countIn();
  else if (id === 'practiceLog') ctx.openPracticeLog();
  else if (id === 'keys') ctx.openKeys();
  else if (id === 'fit') ctx.toggleFitLanes();
  else if (id.startsWith('density-')) ctx.setDensity(id.slice(8) as Density);
  else if (id.startsWith('workspace-')) ctx.switchWorkspace(id.slice(10));
  else if (/^loop-section-\d+$/.test(id)) ctx.loopSection(Number(id.slice(13)));
  else if (/^go-section-\d+$/.test(id)) ctx.goToSection(Number(id.slice(11)));
  else return false;
  return true;
}

/** The palette's entries with those this window cannot run disabled. */
export function withAvailability(entries: readonly PaletteEntry[], ctx: PaletteRunContext): PaletteEntry[] {
  return entries.map((e) => (e.disabled || paletteEntryAvailable(e.id, ctx) ? e : { ...e, disabled: true, run: () => {} }));
}
