// The order of the first-run dialogs in the main window: the set-up wizard, the guitar set-up, the
// customising panel, the tour and the welcome, each opened when the one before closes.

import { readFirstRunDone } from '../settings/registry';
import { uniqueName } from '../settings/setup';
import { MINE_ID, type Setup, type WorkspaceStore } from '../workspaces/workspaces';
import {
  defaultAnswers,
  markWelcomeSeen,
  needsGuitar,
  readSetupRecord,
  welcomeSeen,
  writeSetupRecord,
  type Answers,
  type GoalId,
} from './answers';
import { buildWorkspace } from './buildWorkspace';
import { setStartupDialogShowing } from './startup';

export const AGAIN_NAME = 'My setup';
export const LOOKS_GOOD_NOW = 'Looks good now';

export type WizardMode = 'first' | 'again';

export type FlowDialog =
  | { kind: 'wizard'; mode: WizardMode; answers: Answers; name: string }
  | { kind: 'tour'; goals: GoalId[]; extra: boolean }
  | { kind: 'welcome' }
  | null;

export interface FlowState {
  dialog: FlowDialog;
  /** The guitar set-up is open. */
  guitar: boolean;
  /** The customising panel the flow opened, by its done button's label. */
  customise: string | null;
}

/** What the flow does to the rest of the window. */
export interface FlowHost {
  storage: Storage | null;
  workspaces: Pick<WorkspaceStore, 'list' | 'replaceSetup' | 'switchTo' | 'saveAs'>;
  showError(text: string): void;
  /** Runs a command of the runner ("file.open", "file.new"). */
  run(id: string): void;
  sendFeedback(): void;
}

interface Remembered {
  goals: GoalId[];
  first: boolean;
  customised: boolean;
}

export type WelcomeWay = 'close' | 'tour' | 'open' | 'new' | 'feedback';

export class FirstRunFlow {
  private current: FlowState = { dialog: null, guitar: false, customise: null };
  private remembered: Remembered | null = null;
  private listeners = new Set<() => void>();

  constructor(private readonly host: FlowHost) {}

  get state(): FlowState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The start of the main window; `layoutNeverStored` is read before anything stores the layout. */
  start(layoutNeverStored: boolean): void {
    const storage = this.host.storage;
    const seen = welcomeSeen(storage);
    const ran = readFirstRunDone(storage);
    let record = readSetupRecord(storage);
    if (!record && layoutNeverStored && !seen && !ran) {
      record = { state: 'due', answers: defaultAnswers() };
      writeSetupRecord(storage, record);
    }
    if (record?.state === 'due') this.set({ dialog: this.wizard('first', record.answers) });
    else if (!seen && !ran) this.set({ guitar: true });
    else if (!seen) this.set({ dialog: { kind: 'welcome' } });
  }

  /** Help > Set up Tunvale for me… */
  askAgain(): void {
    this.set({ dialog: this.wizard('again', readSetupRecord(this.host.storage)?.answers ?? defaultAnswers()) });
  }

  /** Help > Welcome and tour… */
  showWelcome(): void {
    this.set({ dialog: { kind: 'welcome' } });
  }

  /** Help > Set up my guitar… */
  openGuitarSetup(): void {
    this.set({ guitar: true });
  }

  /** "Looks good" (change false) or "Change something…" (change true). */
  wizardBuilt(answers: Answers, change: boolean): void {
    const dialog = this.current.dialog;
    if (dialog?.kind !== 'wizard') return;
    const first = dialog.mode === 'first';
    const { setup } = buildWorkspace(answers);
    writeSetupRecord(this.host.storage, { state: 'done', answers });
    const refusal = this.keep(setup, first);
    if (refusal) {
      this.remembered = null;
      this.set({ dialog: null });
      this.host.showError(refusal);
      return;
    }
    this.remembered = { goals: [...answers.goals], first, customised: change };
    if (change) this.set({ dialog: null, customise: LOOKS_GOOD_NOW });
    else this.next({ dialog: null });
  }

  /** "Skip the questions", "Skip this workspace" or Escape. */
  wizardSkipped(): void {
    const dialog = this.current.dialog;
    if (dialog?.kind !== 'wizard') return;
    const storage = this.host.storage;
    if (dialog.mode === 'first') {
      writeSetupRecord(storage, { state: 'skipped', answers: defaultAnswers() });
      if (!welcomeSeen(storage) && !readFirstRunDone(storage)) {
        this.set({ dialog: null, guitar: true });
        return;
      }
    }
    this.set({ dialog: null });
  }

  guitarClosed(reason: 'next' | 'welcome'): void {
    if (!this.current.guitar) return;
    const after = this.remembered;
    this.remembered = null;
    if (after && reason !== 'welcome') this.set({ guitar: false, dialog: { kind: 'tour', goals: after.goals, extra: !after.customised } });
    else if (reason === 'welcome' || !welcomeSeen(this.host.storage)) this.set({ guitar: false, dialog: { kind: 'welcome' } });
    else this.set({ guitar: false });
  }

  customiseClosed(): void {
    if (this.current.customise === null) return;
    const after = this.remembered;
    if (!after || this.current.dialog !== null || this.current.guitar) {
      this.set({ customise: null });
      return;
    }
    if (!after.first && !needsGuitar(after.goals)) {
      this.remembered = null;
      this.set({ customise: null, dialog: { kind: 'tour', goals: after.goals, extra: false } });
    } else {
      this.next({ customise: null });
    }
  }

  /** Done, Skip the tour, Escape, or "Make it yours…" (which opens the customising panel). */
  tourClosed(makeItYours = false): void {
    if (this.current.dialog?.kind !== 'tour') return;
    markWelcomeSeen(this.host.storage);
    this.remembered = null;
    this.set({ dialog: null, customise: makeItYours ? 'Done' : this.current.customise });
  }

  welcomeClosed(way: WelcomeWay): void {
    if (this.current.dialog?.kind !== 'welcome') return;
    markWelcomeSeen(this.host.storage);
    if (way === 'tour') {
      this.set({ dialog: { kind: 'tour', goals: readSetupRecord(this.host.storage)?.answers.goals ?? [], extra: false } });
      return;
    }
    this.set({ dialog: null });
    if (way === 'open') this.host.run('file.open');
    else if (way === 'new') this.host.run('file.new');
    else if (way === 'feedback') this.host.sendFeedback();
  }

  /** Any New command closes the welcome (it counts as seen). */
  newSongAsked(): void {
    if (this.current.dialog?.kind !== 'welcome') return;
    markWelcomeSeen(this.host.storage);
    this.set({ dialog: null });
  }

  /** The guitar set-up when the goals need a guitar and it is due, else the tour. */
  private next(change: Partial<FlowState>): void {
    const after = this.remembered!;
    if (needsGuitar(after.goals) && (after.first || !readFirstRunDone(this.host.storage))) {
      this.set({ ...change, guitar: true });
    } else {
      this.remembered = null;
      this.set({ ...change, dialog: { kind: 'tour', goals: after.goals, extra: !after.customised } });
    }
  }

  /** The workspace takes the setup: `mine` on a first start, else a new "My setup"; a refusal or "". */
  private keep(setup: Setup, first: boolean): string {
    const workspaces = this.host.workspaces;
    if (first && workspaces.list().list.some((w) => w.id === MINE_ID)) {
      workspaces.replaceSetup(MINE_ID, setup, true);
      workspaces.switchTo(MINE_ID);
      return '';
    }
    return workspaces.saveAs(AGAIN_NAME, setup);
  }

  private wizard(mode: WizardMode, answers: Answers): FlowDialog {
    const names = mode === 'again' ? this.host.workspaces.list().list.map((w) => w.name) : [];
    return { kind: 'wizard', mode, answers, name: uniqueName(AGAIN_NAME, names) };
  }

  private set(change: Partial<FlowState>): void {
    this.current = { ...this.current, ...change };
    setStartupDialogShowing(this.current.dialog !== null || this.current.guitar || this.current.customise !== null);
    for (const listener of [...this.listeners]) listener();
  }
}
