// Putting a theme document on the window. Every value is checked before it reaches CSS; a value
// of another form is skipped.

import { fontStack, parseFamilies } from '../styles/fonts';

/** The 25 colour slots of a theme, in the order the colour editor lists them. */
export const COLOUR_SLOTS = [
  'editor', 'panel', 'ink', 'muted', 'accent', 'playhead', 'string', 'bar', 'border', 'selected-track',
  'selection', 'cursor', 'danger', 'warning', 'ok', 'meter-low', 'meter-mid', 'meter-high', 'ai',
  'frame', 'grille', 'knob', 'knob-pointer', 'hardware', 'pilot',
] as const;

export const GRADIENT_SLOTS = ['header', 'frame', 'accent', 'meter', 'playhead', 'highway'] as const;
export const DENSITIES = ['compact', 'comfortable', 'large'] as const;
export const TEXTURES = ['none', 'walnut', 'vinyl', 'pearloid', 'tweed', 'sunburst'] as const;

const COLOUR = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const THEME_ID = /^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/;
const MAX_STOPS = 16;

export function isColour(value: unknown): value is string {
  return typeof value === 'string' && COLOUR.test(value);
}

/** The CSS of a gradient, or null when any of its numbers or colours is of another form. */
export function gradientCss(value: unknown): string | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const g = value as Record<string, unknown>;
  if (typeof g.angle !== 'number' || !Number.isFinite(g.angle)) return null;
  if (!Array.isArray(g.stops) || g.stops.length === 0 || g.stops.length > MAX_STOPS) return null;
  const stops: string[] = [];
  for (const stop of g.stops) {
    if (stop === null || typeof stop !== 'object') return null;
    const s = stop as Record<string, unknown>;
    if (!isColour(s.color) || typeof s.at !== 'number' || !Number.isFinite(s.at)) return null;
    stops.push(`${s.color} ${(s.at * 100).toFixed(1)}%`);
  }
  return `linear-gradient(${g.angle}deg, ${stops.join(', ')})`;
}

/** What a theme document writes on the root, every value checked. */
export interface ThemeWrites {
  id: string | null;
  name: string | null;
  dark: boolean | null;
  density: string | null;
  texture: string | null;
  colours: Map<string, string>;
  fonts: { ui: string | null; tab: string | null };
  gradients: Map<string, string | null>;
}

export function readTheme(theme: unknown): ThemeWrites {
  const t = theme !== null && typeof theme === 'object' && !Array.isArray(theme) ? (theme as Record<string, unknown>) : {};
  const colours = new Map<string, string>();
  const given = t.colors !== null && typeof t.colors === 'object' && !Array.isArray(t.colors) ? (t.colors as Record<string, unknown>) : {};
  for (const slot of COLOUR_SLOTS) {
    const value = given[slot];
    if (isColour(value)) colours.set(slot, value);
  }
  const fonts = t.fonts !== null && typeof t.fonts === 'object' ? (t.fonts as Record<string, unknown>) : {};
  const family = (value: unknown) => {
    const families = parseFamilies(value);
    return families ? fontStack(families) : null;
  };
  const gradients = new Map<string, string | null>();
  const givenGradients = t.gradients !== null && typeof t.gradients === 'object' ? (t.gradients as Record<string, unknown>) : {};
  for (const slot of GRADIENT_SLOTS) gradients.set(slot, gradientCss(givenGradients[slot]));
  return {
    id: typeof t.id === 'string' && THEME_ID.test(t.id) ? t.id : null,
    name: typeof t.name === 'string' ? t.name : null,
    dark: typeof t.dark === 'boolean' ? t.dark : null,
    density: typeof t.density === 'string' && (DENSITIES as readonly string[]).includes(t.density) ? t.density : null,
    texture: typeof t.texture === 'string' && (TEXTURES as readonly string[]).includes(t.texture) ? t.texture : null,
    colours,
    fonts: { ui: family(fonts.ui), tab: family(fonts.tab) },
    gradients,
  };
}

/**
 * Writes the theme on the root element: colour slots as custom properties (slots the theme does
 * not give are cleared), the two font variables, density and texture attributes, gradients,
 * the colour scheme and `data-theme`; then fires `ortle-theme` with {id, name}.
 */
export function applyTheme(theme: unknown, doc: Document = document): ThemeWrites {
  const writes = readTheme(theme);
  const root = doc.documentElement;
  for (const slot of COLOUR_SLOTS) {
    const value = writes.colours.get(slot);
    if (value) root.style.setProperty(`--${slot}`, value);
    else root.style.removeProperty(`--${slot}`);
  }
  if (writes.fonts.ui) root.style.setProperty('--font-ui', writes.fonts.ui);
  if (writes.fonts.tab) root.style.setProperty('--font-tab', writes.fonts.tab);
  if (writes.density) root.setAttribute('data-density', writes.density);
  if (writes.texture) root.setAttribute('data-texture', writes.texture);
  for (const [slot, css] of writes.gradients) {
    if (css) root.style.setProperty(`--gradient-${slot}`, css);
    else root.style.removeProperty(`--gradient-${slot}`);
  }
  if (writes.dark !== null) root.style.setProperty('color-scheme', writes.dark ? 'dark' : 'light');
  if (writes.id) root.setAttribute('data-theme', writes.id);
  const win = doc.defaultView;
  win?.dispatchEvent(new win.CustomEvent('ortle-theme', { detail: { id: writes.id, name: writes.name } }));
  return writes;
}
