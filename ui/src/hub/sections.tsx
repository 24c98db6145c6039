// The three Hub destinations as section views: each home with its page stack. The Library's home
// is given by the window's composition (its shelves live in library/, which builds on the Hub).

import type { ReactNode } from 'react';
import type { Shell } from '../shell/client';
import { ArtistPage, ArtistsView } from './artists';
import { SongPage } from './catalog';
import { ForumPage, ForumsView, ThreadPage } from './community';
import { HubSection, type HubPageRef, type SectionName } from './HubSection';
import { ModerationPage } from './reviews';

function home(section: SectionName, shell: Shell, library: ReactNode): ReactNode {
  if (section === 'Library') return library;
  if (section === 'Artists') return <ArtistsView shell={shell} />;
  return <ForumsView shell={shell} />;
}

function page(shell: Shell, page: HubPageRef): ReactNode {
  switch (page.kind) {
    case 'song':
      return <SongPage shell={shell} id={page.id} />;
    case 'artist':
      return <ArtistPage shell={shell} id={page.id} />;
    case 'forum':
      return <ForumPage shell={shell} id={page.id} title={page.title} />;
    case 'thread':
      return <ThreadPage shell={shell} id={page.id} />;
    case 'moderation':
      return <ModerationPage shell={shell} />;
  }
}

export function HubSectionView(props: { shell: Shell; section: SectionName; library: ReactNode }) {
  return <HubSection section={props.section} home={home(props.section, props.shell, props.library)} page={(p) => page(props.shell, p)} />;
}
