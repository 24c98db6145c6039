// The preset-import notices of the app shell: a preset file given at start or by a second start
// is announced as it is imported, with the plug-ins it names that are missing.

import { useState } from 'react';
import type { ImportedPreset } from '../generated/commands';
import { errorText, type Shell } from './client';
import { NoticeStack, type NoticeItem } from './notices';
import { useSubscriptions } from './subscriptions';

/** The sentence for an imported preset. */
export function presetImportedText(preset: ImportedPreset): string {
  const place = preset.kind === 'chain' ? 'your chain presets' : `presets for ${preset.of}`;
  let text = `Added “${preset.name}” to ${place}.`;
  if (preset.missing.length > 0) {
    text += ` Missing plugins: ${preset.missing.join(', ')}. Their settings are retained in the preset.`;
  }
  return text;
}

export function presetErrorText(failure: unknown): string {
  return `Could not import preset: ${typeof failure === 'string' ? failure : errorText(failure)}`;
}

// One `startup_preset` call per page load, shared by every mount.
const pendingStartupPreset = new WeakMap<Shell, Promise<ImportedPreset | null>>();

function startupPreset(shell: Shell): Promise<ImportedPreset | null> {
  let pending = pendingStartupPreset.get(shell);
  if (!pending) {
    pending = shell.command('startup_preset');
    pendingStartupPreset.set(shell, pending);
  }
  return pending;
}

let nextId = 1;

export function PresetNotices(props: { shell: Shell }) {
  const [items, setItems] = useState<NoticeItem[]>([]);

  useSubscriptions((subs) => {
    const add = (text: string, error: boolean) => {
      if (subs.gone) return;
      const id = nextId++;
      setItems((current) => [...current, { id, text, error }]);
    };
    const imported = (preset: ImportedPreset) => {
      add(presetImportedText(preset), false);
      window.dispatchEvent(new Event('tunvale-preset-library-changed'));
    };
    const failed = (failure: unknown) => add(presetErrorText(failure), true);
    const subscribeFailed = (failure: unknown) => add(`Could not listen for preset imports: ${errorText(failure)}`, true);

    subs.add(props.shell.on('preset-imported', subs.guard(imported)), subscribeFailed);
    subs.add(props.shell.on('preset-import-error', subs.guard(failed)), subscribeFailed);
    startupPreset(props.shell).then(
      (reply) => {
        if (reply !== null) imported(reply);
      },
      (failure) => failed(failure),
    );
  });

  return (
    <NoticeStack
      items={items}
      dismissLabel="Dismiss preset notice"
      onDismiss={(id) => setItems((current) => current.filter((n) => n.id !== id))}
    />
  );
}
