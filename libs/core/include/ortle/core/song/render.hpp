#pragma once
// Timed-note rendering: a song turned into the timed notes, pitch curves, channel events,
// tempo changes and time signatures that playback and export need, in played ticks with the
// repeats laid out.

#include "ortle/core/song/rendered.hpp"

namespace ortle::core {

struct Song;
struct SongTrack;

// How techniques are played. The defaults are the standard values every caller passes;
// only the two flags vary between callers.
struct RenderOptions {
    double strum_ms = 8;          // longest delay between neighbouring strings of a strummed chord
    double muted_ms = 15.625;     // how long a muted string sounds
    double soft_factor = 0.85;    // velocity factor of a soft note
    double legato_factor = 0.85;  // velocity factor of a hammer-on or pull-off
    double slide_ms = 80;         // longest time a slide takes
    double bend_ms = 120;         // time a bend or release takes
    double bend_step = 2;         // semitones of one bend, release step or whammy dip
    double vibrato_cents = 35;    // vibrato depth
    double vibrato_hz = 5.5;      // vibrato rate
    bool ignore_repeats = false;  // one pass through the song, repeats not laid out
    bool include_muted = true;    // muted cells sound as short notes
};

// The song rendered for playback and export: one rendered track per song track in song
// order, with the song's title, artist, tempo changes, time signatures, play order and
// played length. Never fails; values out of range are clamped where they are made.
RenderedSong render_song_events(const Song& song, RenderOptions options);

// `render_song_events` of a song of which a caller kept earlier renderings: `tempo_shares` holds
// each track's share of the tempo list (`track_tempo_changes`), and `kept[i]`, where present and
// not null, is what rendering track i with these options gave before, taken as it stands (the
// caller answers for it: the track, the song's tempo list and play order, the track's name and
// channel are those it was rendered with). Every other track is rendered; the result is the one
// `render_song_events` gives.
RenderedSong render_song_events(const Song& song, RenderOptions options,
                                const std::vector<std::vector<TrackChange>>& tempo_shares,
                                const std::vector<const RenderedTrack*>& kept);

// The tempo list `render_song_events` gives for the same song and options, without rendering
// the notes.
std::vector<TempoChange> render_tempo_changes(const Song& song, const RenderOptions& options);

// The Tempo changes of one track of the song at their song ticks, in time order: the track's
// share of the tempo list, which depends on the track and the song's format alone.
std::vector<TrackChange> track_tempo_changes(const Song& song, const SongTrack& track);

// `render_tempo_changes` from each track's share (`track_tempo_changes`, one list per track in
// song order), so that a caller keeping the shares works out only those of changed tracks.
std::vector<TempoChange> render_tempo_changes(const Song& song, const RenderOptions& options,
                                              const std::vector<std::vector<TrackChange>>& track_tempos);

}  // namespace ortle::core
