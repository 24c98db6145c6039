// The three Hub destinations as section views: each home with its page stack.

import type { ReactNode } from 'react';
import { LibraryHome } from '../library/LibraryHome';
import type { Shell } from '../shell/client';
import { HubSection, type HubPageRef, type SectionName } from './HubSection';

/** A detail page whose view is not in this build yet: its frame, named by the page. */
function PageFrameOnly(props: { page: HubPageRef }) {
  const { page } = props;
  return <section className="hub-detail" aria-label={page.kind === 'forum' ? page.title : page.kind} data-page={page.kind} />;
}

function home(section: SectionName, shell: Shell): ReactNode {
  if (section === 'Library') return <LibraryHome shell={shell} />;
  return <section className="hub-home" aria-label={section} />;
}

export function HubSectionView(props: { shell: Shell; section: SectionName }) {
  return <HubSection section={props.section} home={home(props.section, props.shell)} page={(page) => <PageFrameOnly page={page} />} />;
}
