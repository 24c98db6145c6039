// The window's head: the brand, the menus, the toolbar (or the Add Track button alone) and the
// open song's title; and, in the mixer's own window, the bar above it with the song's name, play
// and stop, and the button that closes the window.

import type { ReactNode } from 'react';
import { keyInParentheses } from '../keys/display';
import type { KeyStore } from '../keys/store';
import type { TitleBlock } from './title';

export function StudioHeader(props: { menuBar: ReactNode; toolbar: ReactNode; title: TitleBlock | null; live: ReactNode }) {
  const { title } = props;
  return (
    <header className="studio-header">
      <span className="header-brand" title="Tunvale">
        <span className="header-brand-mark" aria-hidden="true">
          T
        </span>
        <span className="header-brand-name">TUNVALE</span>
      </span>
      {props.menuBar}
      {props.toolbar}
      <div className="header-title" title={title?.tooltip}>
        {title ? (
          <>
            <strong>{title.name}</strong> <span className="header-meta">{title.meta}</span>
          </>
        ) : (
          'No song open'
        )}
      </div>
      {props.live}
    </header>
  );
}

/** The mixer window's bar: `name` is the open song's (null: none open). */
export function MixerHead(props: { name: string | null; dirty: boolean; hasSong: boolean; keys: KeyStore; run(id: 'play.all' | 'play.stop'): void; close(): void }) {
  return (
    <div className="mixer-head">
      <strong>Mixer</strong>
      <span>{props.name !== null ? `${props.dirty ? '• ' : ''}${props.name}` : 'No song open'}</span>
      <span className="bar-spacer" />
      <button type="button" title={`Play all tracks${keyInParentheses('play.all', props.keys)}`} disabled={!props.hasSong} onClick={() => props.run('play.all')}>
        ▶
      </button>
      <button type="button" title={`Stop${keyInParentheses('play.stop', props.keys)}`} onClick={() => props.run('play.stop')}>
        ■
      </button>
      <button type="button" title="Close this window: View > Mixer in the main window opens it again" onClick={props.close}>
        Close mixer window
      </button>
    </div>
  );
}
