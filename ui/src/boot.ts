// What a window shows, read once from the address fragment at start.

export type WindowView = 'main' | 'arrangement' | 'mixer' | 'plugin-browser';

/** `#plugin-browser`, `#arrangement` and `#mixer` name their windows; anything else is the main window. */
export function viewForFragment(fragment: string): WindowView {
  switch (fragment) {
    case '#plugin-browser':
      return 'plugin-browser';
    case '#arrangement':
      return 'arrangement';
    case '#mixer':
      return 'mixer';
    default:
      return 'main';
  }
}
