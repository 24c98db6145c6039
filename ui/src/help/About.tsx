// Help > About Tunvale…: the program's version as the shell reports it, and the way to the
// credits.

import { useEffect, useRef, useState } from 'react';
import { PROGRAM_SITE_NAME } from '../app/sites';
import { useFocusTrap } from '../shell/focusTrap';

/** The version line: the shell's text, or the unknown version when it gives none. */
export function versionLine(version: unknown): string {
  return typeof version === 'string' && version.trim() !== '' ? `Tunvale version ${version}` : 'Tunvale (version unknown)';
}

export function AboutDialog(props: {
  /** The program's version (the shell's app.version). */
  version(): Promise<unknown>;
  /** Closes About and opens the Credits and licences dialog. */
  openCredits(): void;
  onClose(): void;
}) {
  const [line, setLine] = useState('Reading the version…');
  const ok = useRef<HTMLButtonElement>(null);
  useFocusTrap(true);
  useEffect(() => {
    // A version that arrives after the dialog closed sets nothing: React drops it.
    props.version().then(
      (v) => setLine(versionLine(v)),
      () => setLine(versionLine(null)),
    );
    ok.current?.focus();
  }, []);
  return (
    <div className="scrim">
      <section
        className="dialog song-dialog about-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          props.onClose();
        }}
      >
        <div className="eyebrow">HELP</div>
        <h2 id="about-heading">About Tunvale</h2>
        <p className="about-version" role="status" aria-label="Version">
          {line}
        </p>
        <p>A tab editor and recording studio for Kelvane users: it opens the .kve songs of every Kelvane version, and writes them back.</p>
        <p className="hint muted">{`© The Tunvale developers. The licences of Tunvale's instruments and of everything it is built with are in Help > Credits… · ${PROGRAM_SITE_NAME}`}</p>
        <div className="dialog-actions">
          <button type="button" onClick={() => props.openCredits()}>
            Credits…
          </button>
          <button type="button" className="primary" ref={ok} onClick={() => props.onClose()}>
            OK
          </button>
        </div>
      </section>
    </div>
  );
}
