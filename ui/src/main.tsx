import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Root, type WindowViews } from './app/Root';
import { viewForFragment } from './boot';
import { shell } from './shell/client';
import { StudioView } from './studio/StudioView';
import { PluginPopout } from './browser/PluginPopout';

// The studio's workspace with the tab editor and the plug-in browser page; the Hub sections
// fill their places as they are built, until then showing their empty frames.
const views: WindowViews = {
  studio: (role, active) => <StudioView shell={shell()} role={role} active={active} />,
  section: (destination) => <section className="hub" aria-label={`${destination} Hub`} tabIndex={-1} />,
  pluginBrowser: () => <PluginPopout shell={shell()} />,
};

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(<Root view={viewForFragment(window.location.hash)} shell={shell()} views={views} />);
}
