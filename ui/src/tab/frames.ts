// Drawing waits for the next animation frame; a newer request cancels the pending one, so a
// burst of changes draws once.

export interface FrameClock {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export const WINDOW_FRAMES: FrameClock = {
  request: (callback) => window.requestAnimationFrame(() => callback()),
  cancel: (handle) => window.cancelAnimationFrame(handle),
};

export class FrameScheduler {
  private pending: number | null = null;

  constructor(
    private readonly draw: () => void,
    private readonly clock: FrameClock = WINDOW_FRAMES,
  ) {}

  /** Draws in the next frame, in place of any draw already waiting. */
  request(): void {
    if (this.pending !== null) this.clock.cancel(this.pending);
    this.pending = this.clock.request(() => {
      this.pending = null;
      this.draw();
    });
  }

  get waiting(): boolean {
    return this.pending !== null;
  }

  stop(): void {
    if (this.pending !== null) this.clock.cancel(this.pending);
    this.pending = null;
  }
}

/** The page event that tells views colours, fonts or row sizes changed. */
export const THEME_EVENT = 'ortle-theme';

const requested = new Set<string>();

export interface FontLoader {
  check(font: string): boolean;
  load(font: string): Promise<unknown>;
}

function pageFonts(): FontLoader | null {
  return typeof document !== 'undefined' && 'fonts' in document ? (document.fonts as unknown as FontLoader) : null;
}

/**
 * The family `--tab-font` names when the page has it loaded, else "". A family not loaded yet
 * is asked for once; when it arrives `ortle-theme` fires so that the editors draw again.
 */
export function loadedTabFont(family: string, fonts: FontLoader | null = pageFonts(), win: Pick<Window, 'dispatchEvent'> | null = typeof window === 'undefined' ? null : window): string {
  const name = family.replace(/^["']|["']$/g, '').trim();
  if (!name || !fonts || !/^[A-Za-z0-9][A-Za-z0-9 -]*$/.test(name)) return '';
  const font = `12px "${name}"`;
  try {
    if (fonts.check(font) && requested.has(name)) return name;
  } catch {
    return '';
  }
  if (!requested.has(name)) {
    requested.add(name);
    fonts.load(font).then(
      () => win?.dispatchEvent(new Event(THEME_EVENT)),
      () => undefined,
    );
  }
  return '';
}
