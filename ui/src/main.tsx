import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Root, type WindowViews } from './app/Root';
import { viewForFragment } from './boot';
import { shell } from './shell/client';
import { StudioView } from './studio/StudioView';
import { PluginPopout } from './browser/PluginPopout';
import { HubSectionView } from './hub/sections';
import { AccountStrip } from './hub/AccountStrip';
import { LibraryHome } from './library/LibraryHome';
import { ThemePicker } from './theme/ThemePicker';
import { StoreProvider } from './document/hooks';
import { windowStoreOf } from './studio/root/useWindowObjects';

// The window's one store: the studio and the Library's pages read through it.
const windowStore = windowStoreOf(shell());

// The studio's workspace with the tab editor, the Hub sections (the Library's home among them)
// with the account strip above them, the theme picker of the destination bar, and the plug-in browser page.
const views: WindowViews = {
  studio: (role, active, themeName) => <StudioView shell={shell()} role={role} active={active} themeName={themeName ?? null} store={windowStore} />,
  section: (destination) => <HubSectionView shell={shell()} section={destination} library={<LibraryHome shell={shell()} />} />,
  accountStrip: <AccountStrip shell={shell()} />,
  pluginBrowser: () => <PluginPopout shell={shell()} />,
  themePicker: (onName) => <ThemePicker shell={shell()} onName={onName} />,
};

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StoreProvider store={windowStore}>
      <Root view={viewForFragment(window.location.hash)} shell={shell()} views={views} />
    </StoreProvider>,
  );
}
