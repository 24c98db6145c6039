import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Root, type WindowViews } from './app/Root';
import { viewForFragment } from './boot';
import { shell } from './shell/client';
import { StudioView } from './studio/StudioView';

// The studio's workspace with the tab editor; the Hub sections and the plug-in browser page
// fill their places as they are built, until then showing their empty frames.
const views: WindowViews = {
  studio: (role, active) => <StudioView shell={shell()} role={role} active={active} />,
  section: (destination) => <section className="hub" aria-label={`${destination} Hub`} tabIndex={-1} />,
  pluginBrowser: () => <section className="plugin-browser" aria-label="Plugins" />,
};

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(<Root view={viewForFragment(window.location.hash)} shell={shell()} views={views} />);
}
