import { describe, expect, it } from 'vitest';
import { viewForFragment } from './boot';

describe('viewForFragment', () => {
  it.each([
    ['', 'main'],
    ['#', 'main'],
    ['#arrangement', 'arrangement'],
    ['#mixer', 'mixer'],
    ['#plugin-browser', 'plugin-browser'],
    ['#Mixer', 'main'],
    ['#mixer ', 'main'],
    ['#arrangement?x=1', 'main'],
    ['#studio', 'main'],
    ['mixer', 'main'],
    ['#plugin-browser#mixer', 'main'],
  ])('%j shows %s', (fragment, view) => {
    expect(viewForFragment(fragment)).toBe(view);
  });
});
