import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { Root, type WindowViews } from './app/Root';
import { viewForFragment } from './boot';
import { shell } from './shell/client';

// The studio root view, the Hub sections and the plug-in browser page fill these places as they
// are built; until then each window shows its empty frame.
const views: WindowViews = {
  studio: (role) => (
    <main className={role === 'mixer' ? 'app mixer-window' : 'app'}>
      <section className="workspace" />
    </main>
  ),
  section: (destination) => <section className="hub" aria-label={`${destination} Hub`} tabIndex={-1} />,
  pluginBrowser: () => <section className="plugin-browser" aria-label="Plugins" />,
};

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(<Root view={viewForFragment(window.location.hash)} shell={shell()} views={views} />);
}
