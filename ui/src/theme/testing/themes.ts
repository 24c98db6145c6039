// Whole theme replies of their declared types (`Theme`, `ThemeListEntry`), with the fields a test
// cares about given, for fake shells whose replies the typed client reads. For tests only.

import type { Theme, ThemeListEntry } from '../../generated/commands';

export function wholeTheme(fields: Partial<Theme> & { id: string; name: string }): Theme {
  return {
    format: 'ortle-theme/1',
    dark: true,
    colors: {},
    fonts: { ui: 'sans-serif', tab: 'monospace' },
    density: 'comfortable',
    ...fields,
  };
}

/** The list entry of a theme, as `themes_list` gives it. */
export function listEntry(theme: Pick<Theme, 'id' | 'name'> & Partial<Theme>, builtIn = false): ThemeListEntry {
  return { id: theme.id, name: theme.name, dark: theme.dark ?? true, builtIn, vibe: (theme.texture ?? 'none') !== 'none' };
}
