// The Help topics: the program's manual, seventeen short articles. Each article is written with
// two marks: **…** for a menu item or control (shown bold) and [[…]] for a key (shown as a
// keyboard key); [[#command.id]] is the command's default key from the key table, so the pages
// name the keys the program really has. The marks are parsed into a small tree once, which the
// dialog turns into elements and the Ask index into plain text.

import { commandById, TECHNIQUES } from '../keys/table';

export type Inline = string | { b: string } | { k: string };
export type Block = { p: Inline[] } | { h: string } | { ul: Inline[][] };

export interface Topic {
  id: string;
  title: string;
  body: Block[];
}

/** The default key of a command of the key table (its first key, else its first free key). */
export function defaultKey(id: string): string {
  const command = commandById(id);
  if (!command) throw new Error(`no command ${id} in the key table`);
  const key = command.keys[0] ?? command.free[0];
  if (key === undefined) throw new Error(`command ${id} has no default key`);
  return key;
}

/** A line of text with its marks parsed. */
export function inline(text: string): Inline[] {
  const parts: Inline[] = [];
  let rest = text;
  while (rest !== '') {
    const m = /\*\*(.+?)\*\*|\[\[(.+?)\]\]/.exec(rest);
    if (!m) {
      parts.push(rest);
      break;
    }
    if (m.index > 0) parts.push(rest.slice(0, m.index));
    if (m[1] !== undefined) parts.push({ b: m[1] });
    else parts.push({ k: m[2]!.startsWith('#') ? defaultKey(m[2]!.slice(1)) : m[2]! });
    rest = rest.slice(m.index + m[0].length);
  }
  return parts;
}

const p = (text: string): Block => ({ p: inline(text) });
const h = (text: string): Block => ({ h: text });
const ul = (...items: string[]): Block => ({ ul: items.map(inline) });

export const TOPICS: readonly Topic[] = [
  {
    id: 'start',
    title: 'Getting started',
    body: [
      p('Tunvale is a tablature editor for guitar and bass players joined to a small recording studio: write tab, play it back, practise it slowly, and record your guitar over it.'),
      h('Songs'),
      ul(
        '**File > Open…** ([[#file.open]]) opens songs of any Kelvane version (.kve), Tunvale songs (.tnv) and song packages. You can also drag a file onto the window.',
        '**File > New…** ([[#file.new]]) starts a new song: choose how many bars and put a bar line every so many beats. It starts with one 6-string guitar track.',
        '**File > Save** ([[#file.save]]) keeps a song in the Kelvane 2.03 format (.kve) until it holds studio material such as recordings or effects; then its first save is a .tnv song.',
        '**File > Save As…** ([[#file.saveAs]]) saves under a new name.',
      ),
      h('Where Kelvane things are'),
      p('The Song and Insert menus hold what they held in Kelvane, with the same keys. The typing keys of the tab are Kelvane\'s too. If you would rather start from what you use, choose **Help > Set up Tunvale for me…** and answer two questions.'),
      ul(
        '**Help > Keyboard shortcuts…** lists every key as it is set now.',
        'Press [[#view.info]] for the Info view: it describes whatever the mouse points at.',
        '**Tools > Options…** holds the default folder for songs, scrolling, highlighting, the metronome sound and the keys.',
        '**Help > Find a command…** ([[#help.findCommand]]) finds any command by name.',
        'Printing is not there yet: export the tab as text or a lead sheet and print that.',
      ),
    ],
  },
  {
    id: 'typing',
    title: 'Typing tab',
    body: [
      p('Put the cursor on a string and type the fret with the digit keys. A second digit makes a two-digit fret when the number fits under the track\'s highest fret (24 unless you change it in **Track Properties…**); otherwise it starts a new note.'),
      p(`[[x]] writes a muted string and [[*]] a stopped string. The effect keys add an effect to the note at the cursor, in either case: ${TECHNIQUES.map(([key, label]) => `[[${key}]] ${label.toLowerCase()}`).join(', ')}. Each string holds one effect.`),
      p('[[Space]] or [[-]] clears in two steps: first the effect, then the number.'),
      p('[[#tab.noteUp]] and [[#tab.noteDown]] move a note to the next string at the same pitch.'),
      p('Text lines above the tab hold words: put the cursor on one and type.'),
      p('**Playback > Play Notes While Editing** plays each note as you type it, for the current track or all tracks.'),
      p('**Edit > Undo** ([[#edit.undo]]) and **Edit > Redo** ([[#edit.redo]]) go back and forth; typing two digits into one space is one step.'),
    ],
  },
  {
    id: 'moving',
    title: 'Moving and selecting',
    body: [
      p('The arrow keys move the cursor by space and by string; [[#tab.prevBar]] and [[#tab.nextBar]] move by bar, [[#tab.prevTrack]] and [[#tab.nextTrack]] by track.'),
      p('**Edit > Go to bar…** ([[#edit.goToBar]]) jumps to a bar. **Tools > Time at Cursor** ([[#tools.timeAtCursor]]) tells the time of the cursor in the song.'),
      p('Hold [[Shift]] with the arrows, or drag with the mouse, to select; a selection can cross tracks. [[#tab.selectAllTracks]] selects all tracks. Selections start and end on sixteenths and cannot cut through an alternate-time region.'),
      p('**Copy** ([[#edit.copy]]), **Cut** ([[#edit.cut]]) and **Paste** ([[#edit.paste]]) work on the selection. A paste replaces the same span at the cursor and never adds bars.'),
      p('Hold [[Ctrl]] and turn the mouse wheel to zoom, or use **View > Zoom in** and **View > Zoom out**. The ruler over the tab shows the bars; drag across its bar numbers to loop them.'),
    ],
  },
  {
    id: 'song',
    title: 'Song menu',
    body: [
      ul(
        '**Title & Comments…** ([[#song.title]]): the title, the artist and your notes.',
        '**Track Properties…** ([[#song.trackProps]]): a track\'s strings, tuning, instrument and highest fret, on three tabs.',
        '**Add Track…**, **Move Tracks…** and **Delete Track…**: a song holds up to 15 tracks, and its last track cannot be deleted.',
        '**Add Bars…**, **Remove Unused Bars…** (the empty bars at the end) and **Recreate Bar Lines…**.',
        '**Tempo…** ([[#song.tempo]]) sets the tempo; press **Tap** in time to set it by ear.',
        '**Transpose…** moves the notes up or down by up to 24 semitones, or moves the capo instead.',
        '**Lyrics…** puts one syllable under each note: write "hel-lo world" to split a word.',
        '**Chord Name…** names the chord at the cursor; **Name All Chords…** names them all.',
        '**Lesson Links…** links video lessons to parts of the song.',
      ),
    ],
  },
  {
    id: 'insert',
    title: 'Insert menu',
    body: [
      ul(
        '**Bar Line** ([[#tab.barLine]]), **Repeat Open** ([[#insert.repeatOpen]]) and **Repeat Close…** ([[#insert.repeatClose]]) with the number of repeats, **Staff Break** ([[#insert.staffBreak]]).',
        '**Section…** names the part that starts at the cursor (Verse, Chorus…).',
        'The **Effect** submenu holds the effects the letter keys type.',
        '**Track Effects…** ([[#tab.trackEffects]], or [[#tab.trackEffectsLast]] for the last type) changes the tempo ([[#insert.tempoChange]]), instrument ([[#insert.instrumentChange]]), volume ([[#insert.volumeChange]]) or a controller ([[#insert.controllerChange]]) partway through, and adds strokes ([[#insert.strokeDown]], [[#insert.strokeUp]]); [[#insert.clearTrackEffects]] clears them.',
        '**Alternate-Time Region…** ([[#insert.region]]) writes triplets and other tuplets, or 32nd notes.',
        '[[Delete]] and [[Insert]] shift notes left and right; with [[Ctrl]] on all tracks, with [[Shift]] the bar lines.',
        '**Polyrhythm…** and **Polymeter…** give parts their own rhythm or time signature.',
        '**Beat Lane** adds a drum beat under the tab.',
      ),
    ],
  },
  {
    id: 'playback',
    title: 'Playback',
    body: [
      p('[[#play.track]] plays the current track, [[#play.all]] all tracks and [[#play.stop]] stops. **Rewind After Stop** ([[#play.rewindAfterStop]]) puts the cursor back where playing began.'),
      p('The **Speed** box plays from 25 to 200% of the tempo. **Loop** repeats the section at the cursor, **Metronome** ([[#play.metronome]]) clicks every beat, and **Count-in** gives bars of clicks first. Drag across the bar numbers to loop those bars; the sections list loops a section. **Playback > Ignore Repeats** plays straight through.'),
      p('The **▶ Lesson** button opens the lesson video of the section you practise in your browser. Recorded audio follows the speed too; **Tools > Options…** chooses the slow-down quality (Balanced by default, Fast or Best).'),
      p('**View > Highlight notes during playback** lights up each note as it plays. Hammer-ons, pull-offs and soft notes play at 85% of the track\'s volume.'),
      p('**Playback > Play-along game…** scores you as you play along with a part.'),
    ],
  },
  {
    id: 'files',
    title: 'Import and export',
    body: [
      ul(
        '**File > Export audio…** writes the song as WAV, MP3 or FLAC: choose the format and a folder (**Choose output folder…**) and press **Export mix**. It shows the loudness and the true peak of what it wrote.',
        '**File > Export MIDI…** writes a MIDI file; **File > Export Text…** writes the tab as text with a line width from 30 to 160 characters.',
        '**File > Export MusicXML…** writes a score that notation programs read; **File > Export Lead Sheet…** writes the lyrics with their chords.',
        '**File > Import Guitar Pro…**, **Import MusicXML…**, **Import MIDI…** and **Import text tab…** open other programs\' files as a new song.',
        '**File > Share package…** packs the song with its recordings and sounds into one file to send to someone.',
      ),
    ],
  },
  {
    id: 'studio',
    title: 'The studio',
    body: [
      p('The window holds the browser on the left, the arrangement or the session in the middle and the detail view (clip, devices or routing) below; the View menu and its keys show and hide each: **Browser** ([[#view.browser]]), **Detail View** ([[#view.detail]]), **Mixer** ([[#view.mixer]]). The control bar holds the transport, tempo, loop and practice groups.'),
      ul(
        '**Arrangement** shows the song along time; **Session** ([[#view.switchMain]] switches) launches clips and scenes in any order.',
        '**Devices** shows the sound source and effects of the selected track. Track headers hold **Hear**, the input chooser, mute, solo and arm; **View > Density** makes rows bigger or smaller.',
        'Audio and MIDI tracks sit among the tab tracks (**+ Track**). Drag effects between mixer strips. **MIDI step entry** writes notes one step at a time from a MIDI keyboard.',
        '**Routing** sends tracks to buses and makes cue mixes for headphones. Chain presets (.tnvpreset) save a whole effect chain.',
        'Outboard gear goes in through a hardware insert, whose latency can be measured.',
        '**View > Practice Mode** ([[#view.practiceMode]]) shows the tab big; practice keys play, loop and change the speed.',
        '**Help > Set up my guitar…** sets up your input. The latency badge is green under 12 ms, amber up to 25 ms and red above.',
        '**Tools > Preferences → Audio…** chooses the audio device and sends MIDI clock; controllers learn their knobs there too. The **Theme** picker at the right end of the top bar (after Studio, Library, Artists and Community) changes the look; **Tools > Options…** edits colour schemes on its Colours tab.',
        '**Help > Send feedback…**, **Save diagnostics…** and **Install sound pack…** are in the Help menu.',
        'The tour (**Help > Welcome and tour…**) walks through the window.',
      ),
      h('Sound from another channel into an instrument'),
      p('Some instruments take audio in, such as the GYRE engine of Fernhollow (formerly Gorsebox) with its presets "GYRE - INPUT - SPRING THROAT" and "GYRE - INPUT - HALO FOLLOWER". Choose in the instrument\'s **Input from** which track or bus feeds it; exports and bounces include what it makes of that input.'),
    ],
  },
  {
    id: 'recording',
    title: 'Recording',
    body: [
      h('Your guitar or a microphone'),
      ul(
        'The first time, choose **Help > Set up my guitar…**: it finds your input, tunes and sets the level.',
        'Add an audio track (**+ Track** > **Audio track**), choose its input and press its **●** to arm it.',
        'Turn monitoring on to hear yourself; if you hear yourself twice, your interface monitors directly too: turn one of them **Off**.',
        'Put the cursor where you want to start and press **Record** in the control bar; press it again to stop and keep the take.',
        'To punch in, set a loop around the bars and turn on **Punch in and out**: only those bars are recorded.',
        'Record again over the same bars and each take is kept in its own take lane to choose from.',
      ),
      h('A MIDI keyboard or e-drums'),
      ul(
        'Add a MIDI track, choose your keyboard as its input, arm it and record as above.',
        '**MIDI overdub** adds the notes to the clip instead of replacing it, and **Record quantise** moves them to the grid.',
        '**MIDI step entry** writes one chord or note at a time at the cursor, whatever the tempo.',
      ),
    ],
  },
  {
    id: 'sharing',
    title: 'Sharing a song',
    body: [
      p('**File > Share live…** shares the open song so that others edit it with you live. Press **Share**, then **Make an invite code** and send the code; you need to be signed in to your Tunvale account.'),
      ul(
        'Someone with a code joins from the same dialog with **Join**.',
        'The dialog lists your shared songs and who is here now; History shows who changed what.',
        'Undo takes back only your own changes. An edit that no longer fits the song is shown and left out.',
        'Stop sharing ends the live session; everyone keeps their copy.',
      ),
    ],
  },
  {
    id: 'workspaces',
    title: 'Workspaces and keys',
    body: [
      h('Set up Tunvale for me'),
      p('**Help > Set up Tunvale for me…** asks what you use Tunvale for and which program you know. From the answers it builds the workspace My setup with My layout and the keys that match.'),
      h('Workspaces'),
      p('Built-in workspaces: Practise, Write tab, Record guitar, Produce, Jam and Kelvane classic, on [[Ctrl+Alt+1]] to [[Ctrl+Alt+9]]. **View > Workspaces** keeps, saves, renames, resets, imports and exports them.'),
      h('Customise'),
      p('**View > Workspaces > Customise…** puts handles on the browser, the control bar and the mixer: drag them to move those. Its panel places the rest, chooses which bars show and puts the track headers left or right.'),
      h('Keys'),
      p('The key sets are Tunvale\'s own and sets like other programs\'. **Tools > Options…** on its Keys tab chooses a set and changes single keys, in two lists: the keys that work everywhere and the keys of the tab. The typing keys always win in the tab editor. A key already in use is shown as a clash, and some keys cannot change.'),
    ],
  },
  {
    id: 'clips',
    title: 'Clips and takes',
    body: [
      p('Click a clip to select it; drag to move it. The **View** switch of the clip editor shows a tab clip as a piano roll and a MIDI clip as tab. The piano roll edits MIDI notes directly.'),
      p('Right-click an audio or MIDI clip for its menu: split, duplicate, join, warp, transpose. [[Delete]] removes the selected clips.'),
      p('Each recording over the same bars is a take; open the take lanes and pick the best part of each (comping). **Take to tab** writes a recording as tab. **Bounce in place** turns a track into audio, and **Remove track** deletes it.'),
    ],
  },
  {
    id: 'drums',
    title: 'Drums',
    body: [
      p('**Insert > Beat Lane** adds a drum beat under the tab. The **Steps** grid edits drums in 16th steps; [[Shift]]+click accents a step. **Kit** chooses the drum kit.'),
      p('**Drummer** writes a drum part for you: choose a style (Rock, Half-time, Shuffle, Funk, Ballad, Punk, Metal, 12/8 blues), Light, Medium or Full, and an optional fill. Kick follows makes the kick follow the bass.'),
    ],
  },
  {
    id: 'automation',
    title: 'Automation',
    body: [
      p('Automation lanes change a volume or an effect knob over time: click to add a point, drag to move it, double-click to remove it and [[Alt]]+click to make a ramp.'),
      p('The modes: Read plays the lane, Touch writes while you hold a control, Latch keeps writing after you let go, Write writes all the time, Off ignores the lane. Effect knobs write too, and a ring shows a knob that is automated. An audio track\'s knobs return to their own setting after the lane ends.'),
    ],
  },
  {
    id: 'rigs',
    title: 'Rigs, graphs and controllers',
    body: [
      p('A rig is an amp with its pedals. Save your own from **Devices** with **Chain presets**; it lands in My rigs. **Rigs** in the browser previews a rig when you hover it and keeps your favourites.'),
      p('Give each section its own rig from the sections strip.'),
      p('The EQ, compressor and amp show their curves on a graph: drag the points to change them.'),
      p('A controller with eight knobs drives the selected device on Device knob 1 to 8.'),
    ],
  },
  {
    id: 'practice',
    title: 'Practice log and badges',
    body: [
      p('**Playback > Practice log…** shows how long you practised, today and this week; **Clear the log…** empties it.'),
      p('The **Trainer** button in the control bar raises the speed each time the loop comes round; with **Only clean loops** it waits for a clean pass.'),
      p('The play-along game gives badges for your best scores.'),
    ],
  },
  {
    id: 'addins',
    title: 'Add-ins',
    body: [
      p('**Tools > Add-ins…** lists the add-ins: small programs that change notes. The built-in one is "Transpose frets".'),
      p('Run an add-in on the selection or on a whole track; its changes are one undo step. An add-in can change notes of the song it is given, and nothing else: it cannot read files or reach the network.'),
      p('**Install add-in…** in the same dialog installs one from its folder (the one holding manifest.json); **Remove…** takes it away again. An add-in that fails leaves the song unchanged.'),
    ],
  },
];

/** The topic with this id, or the first topic for an id that names none. */
export function topicById(id: string): Topic {
  return TOPICS.find((t) => t.id === id) ?? TOPICS[0]!;
}

const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');

function inlineMarkup(parts: readonly Inline[]): string {
  return parts.map((part) => (typeof part === 'string' ? escape(part) : 'b' in part ? `<strong>${escape(part.b)}</strong>` : `<kbd>${escape(part.k)}</kbd>`)).join('');
}

/** A topic's body as markup text, for the Ask index only (the dialog builds elements). */
export function topicMarkup(topic: Topic): string {
  return topic.body
    .map((block) => ('p' in block ? `<p>${inlineMarkup(block.p)}</p>` : 'h' in block ? `<h4>${escape(block.h)}</h4>` : `<ul>${block.ul.map((i) => `<li>${inlineMarkup(i)}</li>`).join('')}</ul>`))
    .join('\n');
}
