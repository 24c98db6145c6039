// The main window: the destination bar, the preset notices, the Studio destination (always
// mounted, hidden and inert while another destination shows) and each other destination once it
// has been shown.

import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import type { Shell } from '../shell/client';
import { PresetNotices } from '../shell/presetNotices';
import { SecondaryWindows } from '../shell/windows';
import { NoticeStack, type NoticeItem } from '../shell/notices';
import { announceThemeChanges, applyCurrentTheme } from '../theme/follow';
import { DESTINATIONS, isDestination, type Destination } from './destinations';

const ASK_TITLE = 'Ask how to do something in Tunvale (answered from the Help, on this computer)';

/** The main window's keeper of the other windows, for the views that open them. */
export const SecondaryWindowsContext = createContext<SecondaryWindows | null>(null);

export function useSecondaryWindows(): SecondaryWindows | null {
  return useContext(SecondaryWindowsContext);
}

export interface AppShellProps {
  shell: Shell;
  /** The Studio destination's content; told whether it is the shown destination and the theme's name. */
  studio: (active: boolean, themeName: string | null) => ReactNode;
  /** Another destination's section view. */
  section: (destination: Exclude<Destination, 'Studio'>) => ReactNode;
  /** The Hub account strip shown above the other destinations (mounted once one was visited). */
  accountStrip?: ReactNode;
  /** The theme picker at the right end of the destination bar, given where to report the theme's name. */
  themePicker?: ReactNode | ((onName: (name: string) => void) => ReactNode);
}

let nextErrorId = 1;

export function AppShell(props: AppShellProps) {
  const { shell } = props;
  const [shown, setShown] = useState<Destination>('Studio');
  const [visited, setVisited] = useState<Set<Destination>>(() => new Set(['Studio']));
  const [errors, setErrors] = useState<NoticeItem[]>([]);
  const [themeName, setThemeName] = useState<string | null>(null);
  const [windows] = useState(
    () =>
      new SecondaryWindows(shell, window.localStorage, (text) =>
        setErrors((current) => [...current, { id: nextErrorId++, text, error: true }]),
      ),
  );

  const go = (to: Destination) => {
    setShown(to);
    setVisited((current) => (current.has(to) ? current : new Set([...current, to])));
  };

  useEffect(() => {
    shell.command('send_queued_feedback').catch(() => {});
    void windows.start();
    const stopAnnouncing = announceThemeChanges(shell);
    // The chosen theme goes on at start; the other windows follow the announcement.
    void applyCurrentTheme(shell);
    const onNavigate = (event: Event) => {
      const to = (event as CustomEvent).detail;
      if (isDestination(to)) go(to);
    };
    window.addEventListener('tunvale-navigate', onNavigate);
    return () => {
      window.removeEventListener('tunvale-navigate', onNavigate);
      stopAnnouncing();
      windows.stop();
    };
  }, [shell, windows]);

  const ask = () => {
    go('Studio');
    window.dispatchEvent(new Event('tunvale-ask'));
  };

  const others = DESTINATIONS.filter((d): d is Exclude<Destination, 'Studio'> => d !== 'Studio');
  const visitedOther = others.some((d) => visited.has(d));

  return (
    <SecondaryWindowsContext.Provider value={windows}>
      <div className="app-shell">
        <nav className="destination-bar" aria-label="Destinations">
          <span className="destination-brand" title="Tunvale">
            <span className="tunvale-logo" aria-hidden="true" />
            <span className="destination-word">TUNVALE</span>
          </span>
          <span className="destinations">
            {DESTINATIONS.map((d) => (
              <button
                key={d}
                type="button"
                className="destination"
                aria-current={shown === d ? 'page' : undefined}
                onClick={() => go(d)}
              >
                {d}
              </button>
            ))}
          </span>
          <span className="destination-spacer" />
          <button type="button" className="ask-button" title={ASK_TITLE} onClick={ask}>
            Ask
          </button>
          {typeof props.themePicker === 'function' ? props.themePicker(setThemeName) : props.themePicker}
        </nav>
        <PresetNotices shell={shell} />
        <NoticeStack
          items={errors}
          dismissLabel="Dismiss error"
          onDismiss={(id) => setErrors((current) => current.filter((n) => n.id !== id))}
        />
        {visitedOther ? (
          <div className="hub-account-shell" hidden={shown === 'Studio'}>
            {props.accountStrip}
          </div>
        ) : null}
        <div className="studio-shell" hidden={shown !== 'Studio'} inert={shown !== 'Studio'}>
          {props.studio(shown === 'Studio', themeName)}
        </div>
        {others
          .filter((d) => visited.has(d))
          .map((d) => (
            <div key={d} className="hub-shell" data-destination={d.toLowerCase()} hidden={shown !== d}>
              {props.section(d)}
            </div>
          ))}
      </div>
    </SecondaryWindowsContext.Provider>
  );
}
