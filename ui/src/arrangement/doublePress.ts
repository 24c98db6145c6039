// A double-click on an arrangement clip opens the clip its first press chose. Choosing a clip
// chooses its lane, which opens the detail pane below the arrangement; the tab above the lanes is
// then laid out again for the shorter view (Spread Tab to Fit), and the lanes move up before the
// second press comes. That press, at the same place on the screen, may land on another lane, on
// another lane's clip, on a bus row or beside every lane. So the presses are read for the whole
// window: the browser's own count (`detail`) tells a second press from a first one, and the clip
// comes from the press just before it, wherever the second one lands.

type Opener = () => void;

let chosen: Opener | null = null;
let opened = false;
let watchers = 0;

// Runs before any element sees the press: a second press opens what the first one chose, and
// every press forgets the earlier one (a clip lane's own handler then notes the new one).
function onPress(e: MouseEvent): void {
  const open = chosen;
  chosen = null;
  opened = false;
  if (e.button !== 0 || e.detail !== 2 || !open) return;
  opened = true;
  open();
}

// The double-click event of a pair that opened a clip belongs to that clip: whatever the second
// press landed on does not act on it as well.
function onDoubleClick(e: MouseEvent): void {
  if (!opened) return;
  opened = false;
  e.stopPropagation();
}

/** Reads the window's presses while a clip lane is shown; the returned function stops it. */
export function watchPresses(): () => void {
  if (watchers++ === 0) {
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('dblclick', onDoubleClick, true);
  }
  return () => {
    if (--watchers > 0) return;
    window.removeEventListener('mousedown', onPress, true);
    window.removeEventListener('dblclick', onDoubleClick, true);
    chosen = null;
    opened = false;
  };
}

/** A first press chose a clip: the next press opens it when the browser counts it as the second. */
export function pressedClip(open: Opener): void {
  chosen = open;
}
