#pragma once
// The AI DI note list: a tab track's rendered notes as timed AiDiNotes (seconds on the played
// timeline, string and fret, pitch and velocity, techniques and pitch glide), cut to a span, and
// written as the compact sorted JSON the server reads and the render cache keys hash.
//
//   auto events = core::render_song_events(song, options);
//   auto notes = aidi::track_notes(song, events, 0);
//   std::string body = aidi::notes_json(notes);

#include <cstddef>
#include <string>
#include <vector>

#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/payloads/ai_di_note.hpp"

namespace ortle::aidi {

using project::AiDiNote;

// Seconds from the start of the played timeline to played tick `tick`, walking the tempo list:
// each tempo segment before the tick adds its ticks at its BPM; time before the first segment
// counts for nothing, and a song without tempo gives 0.
double aidi_tick_seconds(const core::RenderedSong& events, double tick);

// aidi_tick_seconds for many ticks of one song: the sums up to each segment are made once (in the
// walk's order, so the results are the same to the bit) and a tick's segment is found by search.
class TickSeconds {
public:
    explicit TickSeconds(const core::RenderedSong& events);
    double operator()(double tick) const;
    // The same, for ticks that mostly follow one another: `segment` keeps the tempo segment the
    // last tick was found in (start it at 0), and a tick in the same one costs no search.
    double at(double tick, std::size_t& segment) const;

private:
    std::vector<double> starts_;
    std::vector<double> bpm_;
    std::vector<double> before_;  // seconds at the start of each segment
    double per_quarter_ = 960;
};

// The notes of tab track `track_index`, sorted by onset (total order) then string, stably. Empty
// for a drum track, a track on MIDI channel 9 (the tenth), a track without spaces, or an index
// past the song's or the events' tracks.
std::vector<AiDiNote> track_notes(const core::Song& song, const core::RenderedSong& events, std::size_t track_index);

// One note of `track` from its rendered event; `seconds` times the events' ticks, `space_ticks`
// are the track's space starts (core::track_space_ticks) and `curves` the rendered track's pitch
// curves.
AiDiNote note_from_event(const core::SongTrack& track, const core::RenderedSong& events, const TickSeconds& seconds,
                         const std::vector<core::BendCurve>& curves, const std::vector<double>& space_ticks,
                         const core::PlayedNote& event);

// The notes sounding inside (from, to) — onset before `to`, offset after `from` — in list order,
// their onsets and offsets made relative to `from`; nothing is clipped.
std::vector<AiDiNote> song_track_notes(const std::vector<AiDiNote>& notes, double from, double to);

// The notes as one compact JSON array, sorted as track_notes sorts, whatever the input order.
std::string notes_json(const std::vector<AiDiNote>& notes);

// Appends one note's compact JSON object.
void write_note_json(std::string& out, const AiDiNote& note);

}  // namespace ortle::aidi
