// The set-up wizard: what Tunvale is for, which DAW the user knows, and the workspace built from
// the two answers, with its picture, notes and summary.

import { useEffect, useRef, useState } from 'react';
import { useFocusTrap } from '../shell/focusTrap';
import { DAWS, GOALS, KEEP_OPTIONS, chooseDaw, dawById, toggleGoal, type Answers, type KeepId } from './answers';
import { buildWorkspace, picture, summary, type PictureBox } from './buildWorkspace';
import type { WizardMode } from './flow';

export const WIZARD_STEPS = ['What for', 'Your DAW', 'Your workspace'] as const;

export interface SetupWizardProps {
  mode: WizardMode;
  /** The answers it opens with (the stored ones, else the defaults). */
  answers: Answers;
  /** The new workspace's name when asked again. */
  name: string;
  onBuilt(answers: Answers, change: boolean): void;
  onSkip(): void;
}

const firstLower = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

function keepTitle(keep: KeepId, daw: string): string {
  if (keep === 'both') return `Panels where ${daw} players expect them, and its common shortcuts (Kelvane's typing keys always stay in the tab editor)`;
  if (keep === 'layout') return `Panels where ${daw} players expect them, with Tunvale's own shortcuts`;
  return "Tunvale's own layout and shortcuts";
}

const HEADER_SIDES = [
  { id: 'left', label: 'On the left', title: "The track headers on the left of the lanes, the string names next to the strings: Tunvale's standard" },
  { id: 'right', label: 'On the right', title: "The track headers on the right of the lanes, where Live's players are used to them" },
] as const;

function Box(props: { box: PictureBox }) {
  const { box } = props;
  return (
    <div className={`setup-box ${box.kind}${box.place ? ` at-${box.place}` : ''}`}>
      <span>{box.text}</span>
      {box.inner ? <span className="setup-box-inner">{box.inner}</span> : null}
    </div>
  );
}

/** The workspace's small picture: the boxes laid out as the window would show them. */
export function WorkspacePicture(props: { answers: Answers }) {
  const { setup } = buildWorkspace(props.answers);
  const { label, boxes } = picture(setup);
  const of = (kind: PictureBox['kind']) => boxes.find((b) => b.kind === kind);
  const bar = of('controlBar');
  const browser = of('browser');
  const headers = of('headers');
  const detail = of('detail');
  const ownWindow = of('mixerWindow');
  return (
    <div className="setup-picture" role="img" aria-label={label}>
      <div className="setup-window">
        {bar?.place === 'top' ? <Box box={bar} /> : null}
        <div className="setup-middle">
          {browser?.place === 'left' ? <Box box={browser} /> : null}
          <div className="setup-centre">
            <div className="setup-upper">
              {headers?.place === 'left' ? <Box box={headers} /> : null}
              <Box box={of('main')!} />
              {headers?.place === 'right' ? <Box box={headers} /> : null}
            </div>
            {detail ? <Box box={detail} /> : null}
          </div>
          {browser?.place === 'right' ? <Box box={browser} /> : null}
        </div>
        {bar?.place === 'bottom' ? <Box box={bar} /> : null}
      </div>
      {ownWindow ? <Box box={ownWindow} /> : null}
    </div>
  );
}

export function SetupWizard(props: SetupWizardProps) {
  const [step, setStep] = useState(0);
  const [answers, setAnswers] = useState<Answers>(() => ({ ...props.answers, goals: [...props.answers.goals] }));
  const primary = useRef<HTMLButtonElement | null>(null);
  const first = props.mode === 'first';
  useFocusTrap(true);
  useEffect(() => primary.current?.focus(), [step]);

  const daw = dawById(answers.daw)!;
  const built = step === 2 ? buildWorkspace(answers) : null;

  return (
    <div className="scrim">
      <section
        className="dialog personal-setup"
        role="dialog"
        aria-label="Set up Tunvale for me"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            props.onSkip();
          }
        }}
      >
        <ol className="setup-steps" aria-label="Steps">
          {WIZARD_STEPS.map((name, i) => (
            <li key={name} className={i < step ? 'done' : i === step ? 'now' : undefined} aria-current={i === step ? 'step' : undefined}>
              {name}
            </li>
          ))}
        </ol>
        {step === 0 ? (
          <>
            <h2>What will you mainly use Tunvale for?</h2>
            <p className="lead">Pick any. The first one you pick decides what opens first; the others add their panels.</p>
            <div className="goal-cards" role="group" aria-label="What for">
              {GOALS.map((goal) => {
                const at = answers.goals.indexOf(goal.id);
                return (
                  <label key={goal.id} className={`goal-card${at >= 0 ? ' picked' : ''}`} title={`${goal.label}: ${goal.about}`}>
                    <input type="checkbox" checked={at >= 0} onChange={() => setAnswers((a) => toggleGoal(a, goal.id))} />
                    <strong>{goal.label}</strong>
                    <span className="goal-about">{goal.about}</span>
                    {at === 0 ? <span className="goal-order">First</span> : at > 0 ? <span className="goal-order">+{at}</span> : null}
                  </label>
                );
              })}
            </div>
          </>
        ) : step === 1 ? (
          <>
            <h2>Which DAW do you use most?</h2>
            <p className="lead">Tunvale can put things where you are used to finding them.</p>
            <div className="daw-choices" role="radiogroup" aria-label="DAW">
              {DAWS.map((d) => (
                <label key={d.id} className={`daw-choice${answers.daw === d.id ? ' picked' : ''}`} title={d.description}>
                  <input type="radio" name="setup-daw" checked={answers.daw === d.id} onChange={() => setAnswers((a) => chooseDaw(a, d.id))} />
                  <strong>{d.label}</strong>
                  <span className="daw-about">{d.id === 'none' || d.id === 'ableton' ? d.description : `Like ${d.label}: ${firstLower(d.description)}`}</span>
                </label>
              ))}
            </div>
            {answers.daw !== 'none' ? (
              <div className="setup-options" role="radiogroup" aria-label="Keep a similar layout and shortcuts?">
                <span className="setup-options-label">Keep a similar layout and shortcuts?</span>
                {KEEP_OPTIONS.map((k) => (
                  <label key={k.id} title={keepTitle(k.id, daw.label)}>
                    <input type="radio" name="setup-keep" checked={answers.keep === k.id} onChange={() => setAnswers((a) => ({ ...a, keep: k.id }))} /> {k.label}
                  </label>
                ))}
              </div>
            ) : null}
            {answers.daw === 'ableton' && answers.keep !== 'none' ? (
              <div className="setup-options" role="radiogroup" aria-label="Track headers">
                <span className="setup-options-label">Track headers</span>
                {HEADER_SIDES.map((side) => (
                  <label key={side.id} title={side.title}>
                    <input
                      type="radio"
                      name="setup-headers"
                      checked={(answers.headers ?? 'left') === side.id}
                      onChange={() =>
                        setAnswers((a) => {
                          const next = { ...a };
                          if (side.id === 'right') next.headers = 'right';
                          else delete next.headers;
                          return next;
                        })
                      }
                    />{' '}
                    {side.label}
                  </label>
                ))}
              </div>
            ) : null}
          </>
        ) : (
          <>
            <h2>Your workspace</h2>
            <p className="lead">
              Built from your answers
              {first ? null : (
                <>
                  , as a new workspace called <strong>{props.name}</strong>: the one you have now stays in View &gt; Workspaces
                </>
              )}
              .
            </p>
            <div className="setup-result">
              <WorkspacePicture answers={answers} />
              <ul className="setup-notes" aria-label="What it has">
                {built!.notes.map((note) => (
                  <li key={note}>{note}</li>
                ))}
                <li className="setup-summary">{summary(built!.setup)}</li>
              </ul>
            </div>
            <p className="muted">Nothing here is fixed: View &gt; Workspaces switches and saves layouts, and Customise moves every part.</p>
          </>
        )}
        <div className="dialog-buttons">
          <button type="button" title={first ? 'Leave the layout as it is and go on to setting up your guitar' : 'Close this: nothing changes'} onClick={props.onSkip}>
            {step === 2 ? 'Skip this workspace' : 'Skip the questions'}
          </button>
          {step >= 1 ? (
            <button type="button" title="Back to the question before: your answers are kept" onClick={() => setStep(step - 1)}>
              Back
            </button>
          ) : null}
          {step === 0 ? (
            <button type="button" className="primary" ref={primary} title="On to the second and last question (nothing picked: Tunvale's standard layout)" onClick={() => setStep(1)}>
              Next
            </button>
          ) : step === 1 ? (
            <button type="button" className="primary" ref={primary} title="See the workspace Tunvale builds from your two answers" onClick={() => setStep(2)}>
              Build my workspace
            </button>
          ) : (
            <>
              <button type="button" title="Use this workspace and open Customise to move, show and hide its parts" onClick={() => props.onBuilt(answers, true)}>
                Change something…
              </button>
              <button
                type="button"
                className="primary"
                ref={primary}
                title={first ? 'Use this workspace and go on' : `Use this workspace: it is added as ${props.name} and the one you have now stays`}
                onClick={() => props.onBuilt(answers, false)}
              >
                Looks good
              </button>
            </>
          )}
        </div>
      </section>
    </div>
  );
}
