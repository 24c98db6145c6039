// The welcome for users coming from Kelvane: where Kelvane's things are, what is new, and the way
// on (the tour, a song to open, a new song, feedback).

import { useEffect, useRef, type ReactNode } from 'react';
import { firstKey, keyInParentheses, shownKeys } from '../keys/display';
import { keyStore, type KeyStore } from '../keys/store';
import { useFocusTrap } from '../shell/focusTrap';
import type { WelcomeWay } from './flow';

export interface WelcomeProps {
  keys?: KeyStore;
  onClose(way: WelcomeWay): void;
}

const Key = (props: { children: ReactNode }) => <kbd className="keycap">{props.children}</kbd>;

function PlayKey(props: { id: string; keys: KeyStore }) {
  const key = firstKey(props.id, props.keys);
  return key === '' ? <>Playback menu</> : <Key>{key}</Key>;
}

export function Welcome(props: WelcomeProps) {
  const keys = props.keys ?? keyStore();
  const primary = useRef<HTMLButtonElement | null>(null);
  useFocusTrap(true);
  useEffect(() => primary.current?.focus(), []);
  const switchKey = shownKeys('view.switchMain', keys);
  return (
    <div className="scrim">
      <section
        className="dialog welcome"
        role="dialog"
        aria-label="Welcome to Tunvale"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            props.onClose('close');
          }
        }}
      >
        <h2>Welcome to Tunvale</h2>
        <p className="lead">Tunvale is the next Kelvane. Your songs and your typing habits come with you; the rest is new.</p>
        <div className="welcome-columns">
          <div className="welcome-column">
            <h3>Where Kelvane things are</h3>
            <ul>
              <li>
                <strong>Your .kve songs</strong>: File &gt; Open, or drag one onto the window. They're saved in Kelvane 2.03 format.
              </li>
              <li>
                <strong>Typing tab</strong>: digits for frets, <Key>x</Key> mute, <Key>*</Key> stop, <Key>Space</Key> or <Key>-</Key> clears the effect, then the number. Song and Insert hold the rest: tracks, bars,
                repeats, track effects.
              </li>
              <li>
                <strong>Playing</strong>: <PlayKey id="play.track" keys={keys} /> current track, <PlayKey id="play.all" keys={keys} /> all tracks, <PlayKey id="play.stop" keys={keys} /> stop. Speed and loops are in the
                control bar.
              </li>
              <li>
                <strong>Every shortcut</strong>: Help &gt; Keyboard shortcuts; Tools &gt; Options &gt; Keys changes any of them.
              </li>
              <li>
                <strong>Not here yet</strong>: printing. Tools &gt; Options holds the scrolling, wheel and display choices.
              </li>
            </ul>
          </div>
          <div className="welcome-column">
            <h3>New in Tunvale</h3>
            <ul>
              <li>
                <strong>Arrangement and Session</strong> ({switchKey === '' ? 'the control bar' : <Key>{switchKey}</Key>} switches them): your tab in its lanes with audio and MIDI tracks to record, and sections as
                clips to launch and loop.
              </li>
              <li>
                <strong>Browser, Devices, Mixer</strong>: sounds and effects for each track, and the mix. They stay hidden until you want them: the <strong>Browser</strong> button
                {keyInParentheses('view.browser', keys)} at the left of the control bar, Clip and Devices at the bottom left, the mixer in the Session or View &gt; Mixer. Kelvane's toolbar is in{' '}
                <strong>View &gt; Toolbars &gt; Main</strong>.
              </li>
              <li>
                <strong>Playback &gt; Play-along game</strong>: play a part with a MIDI keyboard or a guitar and get scored.
              </li>
              <li>
                <strong>Theme</strong> at the top right; <strong>Library, Artists, Community</strong> are a preview with sample content.
              </li>
            </ul>
          </div>
        </div>
        <p className="muted">
          Help &gt; Set up Tunvale for me asks what you use Tunvale for and which DAW you know, and lays the window out to suit. When something breaks or gets in your way, Help &gt; Send feedback takes you to the
          forum's Help and bug reports.
        </p>
        <div className="dialog-buttons">
          <button type="button" onClick={() => props.onClose('tour')}>
            Take the tour
          </button>
          <button type="button" className="primary" ref={primary} onClick={() => props.onClose('open')}>
            Open a Kelvane song…
          </button>
          <button type="button" onClick={() => props.onClose('new')}>
            Start a new song
          </button>
          <button type="button" onClick={() => props.onClose('feedback')}>
            Send feedback…
          </button>
          <button type="button" onClick={() => props.onClose('close')}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
