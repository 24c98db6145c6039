import { describe, expect, it } from 'vitest';
import { documentView } from '../document/testing/documents';
import { song } from '../tab/testing/songs';
import { displayName, titleBlock, windowTitle } from './title';

const doc = (title: string, path: string | null, dirty: boolean) => {
  const view = documentView({ path, dirty });
  return { ...view, song: song({ title, path: path ?? '', artist: '' }) };
};

describe('the window title', () => {
  it.each([
    ['main', doc('  Blues in A ', '/s/a.kve', false), 'Blues in A - Tunvale'],
    ['main', doc('', '/s/My Song.TNV', true), '• My Song - Tunvale'],
    ['mixer', doc('', null, false), 'Mixer · Untitled - Tunvale'],
    ['arrangement', doc('X', '/s/x.ortle', true), '• Score & Arrangement · X - Tunvale'],
    ['main', null, 'Tunvale'],
    ['mixer', null, 'Mixer · Tunvale'],
  ] as const)('%s %#', (role, view, title) => expect(windowTitle(role, view)).toBe(title));

  it('names a song by its file when the title is blank', () => {
    expect(displayName({ title: ' ', path: '/a/b/riff.kve' })).toBe('riff');
    expect(displayName({ title: '', path: '/a/b/.kve' })).toBe('Untitled');
  });
});

describe('the title block', () => {
  it('counts tracks and bars and marks unsaved changes', () => {
    const view = doc('Song', '/s/a.kve', true);
    expect(titleBlock(view, 'Studio Dark')).toEqual({ name: '• Song', meta: 'Unknown artist · 1 track · 1 bars · unsaved', tooltip: '/s/a.kve\nTheme: Studio Dark' });
    expect(titleBlock(null, '')).toBeNull();
  });
});
