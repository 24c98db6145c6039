// Font stacks. The style sheet and the canvases name Windows families; this machine's Debian
// fonts stand in for each where the family is absent.

const FALLBACKS: Record<string, string[]> = {
  'segoe ui variable text': ['Noto Sans', 'DejaVu Sans'],
  'segoe ui': ['Noto Sans', 'DejaVu Sans'],
  consolas: ['DejaVu Sans Mono'],
  'cascadia mono': ['DejaVu Sans Mono'],
  'cascadia code': ['DejaVu Sans Mono'],
  'lucida console': ['DejaVu Sans Mono'],
  'courier new': ['Liberation Mono'],
  arial: ['Liberation Sans'],
  'times new roman': ['Liberation Serif'],
  tahoma: ['DejaVu Sans'],
  georgia: ['DejaVu Serif'],
};

const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'ui-monospace', 'ui-sans-serif', 'ui-serif']);

const PLAIN_NAME = /^[A-Za-z0-9][A-Za-z0-9 -]*$/;
export const MAX_FAMILY_LENGTH = 64;
export const MAX_FAMILIES = 8;

/**
 * Reads a font-family list of plain names (letters, digits, spaces and hyphens, each optionally
 * in quotes); null when any entry is of another form or the list is too long.
 */
export function parseFamilies(value: unknown): string[] | null {
  if (typeof value !== 'string') return null;
  const entries = value.split(',').map((part) => part.trim());
  if (entries.length === 0 || entries.length > MAX_FAMILIES) return null;
  const families: string[] = [];
  for (const entry of entries) {
    let name = entry;
    const quote = name[0];
    if ((quote === '"' || quote === "'") && name.length >= 2 && name[name.length - 1] === quote) {
      name = name.slice(1, -1).trim();
    }
    if (name.length === 0 || name.length > MAX_FAMILY_LENGTH || !PLAIN_NAME.test(name)) return null;
    families.push(name);
  }
  return families;
}

function quoteFamily(name: string): string {
  return GENERIC.has(name.toLowerCase()) ? name : `"${name}"`;
}

/**
 * The CSS font-family value of the families: the named ones, then the Debian stand-ins of those
 * this machine may lack, then the generic families.
 */
export function fontStack(families: string[]): string {
  const out: string[] = [];
  const seen = new Set<string>();
  const push = (name: string) => {
    const key = name.toLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    out.push(quoteFamily(name));
  };
  const named = families.filter((name) => !GENERIC.has(name.toLowerCase()));
  named.forEach(push);
  for (const name of named) (FALLBACKS[name.toLowerCase()] ?? []).forEach(push);
  families.filter((name) => GENERIC.has(name.toLowerCase())).forEach(push);
  return out.join(', ');
}

/** The stacks the canvases draw with, the same as the style sheet's. */
export const UI_FONT = fontStack(['Segoe UI Variable Text', 'Segoe UI', 'system-ui', 'sans-serif']);
export const LABEL_FONT = fontStack(['Segoe UI', 'sans-serif']);
export const MONO_FONT = fontStack(['Consolas', 'monospace']);
export const BRAND_FONT = fontStack(['Georgia', 'serif']);

/** A canvas font string: size in pixels, optional weight, one of the stacks above. */
export function canvasFont(sizePx: number, stack: string = UI_FONT, weight: number | 'normal' | 'bold' = 'normal'): string {
  return `${weight === 'normal' ? '' : `${weight} `}${sizePx}px ${stack}`;
}
