import { describe, expect, it, vi } from 'vitest';

import { ListenerGroup } from './listeners';

describe('ListenerGroup', () => {
  it('removes the listeners registered before stop, and a late one as soon as it arrives', async () => {
    const group = new ListenerGroup();
    const early = vi.fn();
    let arrive: (remove: () => void) => void = () => {};
    const late = vi.fn();
    group.hold(Promise.resolve(early));
    group.hold(new Promise<() => void>((resolve) => (arrive = resolve)));
    await Promise.resolve();
    expect(early).not.toHaveBeenCalled();
    group.stop();
    expect(early).toHaveBeenCalledTimes(1);
    arrive(late);
    await Promise.resolve();
    await Promise.resolve();
    expect(late).toHaveBeenCalledTimes(1);
    group.stop();
    expect(early).toHaveBeenCalledTimes(1);
  });
});
