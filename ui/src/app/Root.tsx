// The root of every window: the view the address fragment chose, with what its window does for
// itself (themes, placement, announcements).

import { useEffect, type ReactNode } from 'react';
import type { WindowView } from '../boot';
import type { Shell } from '../shell/client';
import { runMixerWindow, runScoreWindow } from '../shell/windows';
import { followMainTheme } from '../theme/follow';
import { AppShell } from './AppShell';

/** The views later parts of the front end put into the frame. */
export interface WindowViews {
  studio: (role: 'main' | 'arrangement' | 'mixer', active: boolean, themeName?: string | null) => ReactNode;
  section: (destination: 'Library' | 'Artists' | 'Community') => ReactNode;
  pluginBrowser: () => ReactNode;
  accountStrip?: ReactNode;
  themePicker?: ReactNode | ((onName: (name: string) => void) => ReactNode);
}

function SecondaryStudioWindow(props: { shell: Shell; role: 'arrangement' | 'mixer'; views: WindowViews }) {
  const { shell, role } = props;
  useEffect(() => {
    const stopTheme = followMainTheme(shell);
    let stopWindow: (() => void) | null = null;
    let gone = false;
    if (role === 'arrangement') {
      void runScoreWindow(shell, window.localStorage).then((stop) => {
        if (gone) stop();
        else stopWindow = stop;
      });
    } else {
      stopWindow = runMixerWindow(shell);
    }
    return () => {
      gone = true;
      stopTheme();
      stopWindow?.();
    };
  }, [shell, role]);
  return <div className="app-shell">{props.views.studio(role, true)}</div>;
}

export function Root(props: { view: WindowView; shell: Shell; views: WindowViews }) {
  const { view, shell, views } = props;
  switch (view) {
    case 'arrangement':
    case 'mixer':
      return <SecondaryStudioWindow shell={shell} role={view} views={views} />;
    case 'plugin-browser':
      return <div className="app-shell plugin-browser-window">{views.pluginBrowser()}</div>;
    default:
      return (
        <AppShell
          shell={shell}
          studio={(active, themeName) => views.studio('main', active, themeName)}
          section={views.section}
          accountStrip={views.accountStrip}
          themePicker={views.themePicker}
        />
      );
  }
}
