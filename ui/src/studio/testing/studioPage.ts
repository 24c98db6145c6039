import { afterEach, beforeEach, vi } from 'vitest';
import { RecordingContext } from '../../tab/testing/recordingContext';
import type { Rendered } from '../../testing/render';

/**
 * The setting of a test of the whole studio page: a returning user's storage (on a first start
 * the guitar set-up would open over everything), canvases that record what is drawn, and a
 * 1000 × 700 box for every element (`rect`: its bounding rectangle too). Each view pushed on
 * `mounted` is taken down after its test.
 */
export function studioTestPage(mounted: Rendered[], opts: { rect?: boolean; restoreMocks?: boolean } = {}): void {
  beforeEach(() => {
    window.localStorage.clear();
    window.localStorage.setItem('tunvale.welcomeSeen', '1');
    window.localStorage.setItem('tunvale.firstRun', 'skipped');
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation((() => new RecordingContext()) as never);
    if (opts.rect !== false) {
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, right: 1000, bottom: 700, width: 1000, height: 700, x: 0, y: 0, toJSON() {} });
    }
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(700);
  });

  afterEach(async () => {
    for (const view of mounted.splice(0)) await view.unmount();
    window.localStorage.clear();
    if (opts.restoreMocks) vi.restoreAllMocks();
  });
}
