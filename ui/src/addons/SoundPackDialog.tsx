// Help > Install sound pack…: installs the optional sound-pack ZIP (instrument presets and
// wavetables) the user picks, then rescans the plug-in folders. Choosing, installing and
// rescanning are the dialog's phases; every path ends idle.

import { useEffect, useRef, useState } from 'react';
import type { SoundPackResult } from '../generated/commands';
import { errorText, type Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';

export type SoundPackShell = Pick<Shell, 'command' | 'openDialog'>;
type Phase = 'idle' | 'choosing' | 'installing' | 'scanning';

const PHASE_TEXT: Record<Exclude<Phase, 'idle'>, string> = {
  choosing: 'Choose a sound pack in the file dialog.',
  installing: 'Installing… this takes a minute. Keep Tunvale open until installation finishes.',
  scanning: 'Rescanning plugins…',
};

/** "Installed <pack>: <files> files." with the count's thousands separated. */
export function installedText(result: SoundPackResult): string {
  return `Installed ${result.pack}: ${result.files.toLocaleString('en-US')} files.`;
}

export function SoundPackDialog(props: { shell: SoundPackShell; onClose(): void }) {
  const { shell } = props;
  const [phase, setPhase] = useState<Phase>('idle');
  const [result, setResult] = useState<SoundPackResult | null>(null);
  const [installError, setInstallError] = useState('');
  const [rescanMessage, setRescanMessage] = useState('');
  const [rescanError, setRescanError] = useState('');
  const running = useRef(false);
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);
  useFocusTrap(true);

  const rescan = async () => {
    setPhase('scanning');
    setRescanError('');
    setRescanMessage('');
    try {
      const { scanning } = await shell.command('rescan_plugins', { retrySkipped: false });
      if (!gone.current)
        setRescanMessage(
          scanning
            ? 'Plugin scan started. Open the plugin browser and refresh its list to check progress.'
            : 'Plugin scan complete. Refresh the plugin browser to see the updated list.',
        );
    } catch (failure) {
      if (!gone.current) setRescanError(`The pack is installed, but the plugin rescan failed: ${errorText(failure)}`);
    }
  };

  /** Runs one action of the dialog, ending idle whatever happens. */
  const action = async (body: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    try {
      await body();
    } finally {
      running.current = false;
      if (!gone.current) setPhase('idle');
    }
  };

  const choose = () =>
    action(async () => {
      setPhase('choosing');
      let path: string | null;
      try {
        const chosen = await shell.openDialog({
          title: 'Install Tunvale sound pack',
          filters: [{ name: 'Tunvale sound pack', extensions: ['zip'] }],
          multiple: false,
          directory: false,
        });
        path = Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
      } catch (failure) {
        if (!gone.current) setInstallError(`Installation failed: ${errorText(failure)}`);
        return;
      }
      if (typeof path !== 'string' || path === '' || gone.current) return;
      setResult(null);
      setInstallError('');
      setRescanMessage('');
      setRescanError('');
      setPhase('installing');
      try {
        const installed = await shell.command('install_sound_pack', { path });
        if (gone.current) return;
        setResult(installed);
      } catch (failure) {
        if (!gone.current) setInstallError(`Installation failed: ${errorText(failure)}`);
        return;
      }
      await rescan();
    });

  const idle = phase === 'idle';
  return (
    <div className="scrim">
      <section
        className="dialog sound-pack"
        role="dialog"
        aria-modal="true"
        aria-labelledby="sound-pack-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!running.current) props.onClose();
        }}
      >
        <header className="packs-header">
          <h2 id="sound-pack-heading">Install sound pack</h2>
          <button type="button" disabled={!idle} onClick={() => props.onClose()}>
            Close
          </button>
        </header>
        <p>Choose the Tunvale sound-pack ZIP supplied alongside the installer. It includes additional instrument presets and wavetables.</p>
        <div className="dialog-actions sound-pack-actions">
          <button type="button" className="primary" disabled={!idle} onClick={() => void choose()}>
            Choose sound-pack ZIP…
          </button>
        </div>
        {phase !== 'idle' ? <p role="status">{PHASE_TEXT[phase]}</p> : null}
        {result ? <p className="sound-pack-result">{installedText(result)}</p> : null}
        {installError !== '' ? <p role="alert">{installError}</p> : null}
        {rescanMessage !== '' ? <p role="status">{rescanMessage}</p> : null}
        {rescanError !== '' ? (
          <div role="alert" className="sound-pack-rescan-error">
            <p>{rescanError}</p>
            <button type="button" disabled={!idle} onClick={() => void action(rescan)}>
              Retry plugin scan
            </button>
          </div>
        ) : null}
      </section>
    </div>
  );
}
