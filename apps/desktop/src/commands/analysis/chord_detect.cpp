/*
 * Finds the chords of one clip and writes a list of chords onto a track. Both detection paths cut
 * the clip into segments, analyse one range or window per segment, match the results against chord
 * templates and merge equal neighbours. The audio path works in seconds and converts to spaces at
 * the end, while the MIDI path works in spaces and gets its seconds during the merge. Segments,
 * analysis input and matches are paired by index, so their order must stay the same throughout.
 */
#include "commands/analysis/chord_detect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_queries.hpp"
#include "audio/shared_engine.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/audio/dsp/note_chroma.hpp"
#include "ortle/audio/record/clip_mono.hpp"
#include "ortle/audio/timeline/chord_timing.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/setup_path.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kReversed = "Turn Reverse off first: a reversed clip plays its chords backwards.";
constexpr std::string_view kNoChordsHeard = "No chords were heard in that clip.";
constexpr std::string_view kNoNotes = "That clip has no notes.";
constexpr std::string_view kNoChordsGiven = "No chords to put on the track.";
constexpr std::string_view kDrumTrack = "Drum tracks have no chords.";

constexpr double kShortestSegment = 0.05;  // seconds
// Slack for the rounding that builds up when beats are added one after another, so that no sliver
// of a beat is produced at a bar line or clip edge.
constexpr double kEpsilon = 1e-9;          // spaces
constexpr double kDefaultBar = 16.0;       // spaces

// A time from a clip's start as a sample index: truncated, negative and NaN giving 0, values
// past the range the largest index.
std::uint64_t sample_index(double seconds, double rate) {
    // Written as a negated test because every comparison with NaN is false, which sends NaN to 0
    // as well.
    const double x = seconds * rate;
    if (!(x > 0)) return 0;
    // The bound is 2^64, the first double too large for the type. Converting such a value is
    // undefined behaviour, so this test has to come before the cast.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// The beat of a bar of that many spaces: 16 / the denominator of its time signature, at least 1,
// at most the bar.
double beat_of_bar(double length) {
    double rounded = std::round(length);
    // Keeps the value inside what the cast to 32 bits can hold, and gives a bar shorter than half
    // a space a length of 1.
    rounded = std::clamp(rounded, 1.0, 4294967295.0);
    const core::TimeSignature signature = core::bar_time_signature(static_cast<std::uint32_t>(rounded));
    // A denominator of 8 gives 16 / 8 = 2 spaces and one of 4 gives 4; one of 32 would give 0.5
    // and is raised to 1. The inner maximum prevents a division by zero.
    const double beat = std::max(16.0 / std::max<double>(signature.denominator, 1), 1.0);
    return std::min(beat, length);
}

}  // namespace

// With bars at 0, 2 and 4 s, a clip from 1 to 5 s gives (1, 2), (2, 4) and (4, 5). Bar starts are
// expected in rising order, since neighbouring boundaries are paired as they come. An end at or
// before the start gives no segments.
std::vector<ChordSegment> bar_segments(const audio::Timeline& timeline, double start, double end) {
    std::vector<double> bounds{start};
    for (const std::uint64_t tick : timeline.bar_starts) {
        const double t = audio::ticks_to_seconds(timeline, static_cast<double>(tick));
        if (t > start && t < end) bounds.push_back(t);
    }
    bounds.push_back(end);
    std::vector<ChordSegment> out;
    // A piece that is too short is dropped, not joined to its neighbour: a bar line at 4.97 s in a
    // clip ending at 5 s leaves the last 0.03 s out.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        if (bounds[i + 1] - bounds[i] > kShortestSegment) out.emplace_back(bounds[i], bounds[i + 1]);
    return out;
}

// Walks bar by bar from space 0, with u as the current position, v as the end of the bar and j as
// the index of the next bar start. For bars {0, 16}, a beat of 4 and a clip from 6 to 18, the
// result is (6, 8), (8, 12), (12, 16), (16, 18).
std::vector<ChordSegment> beat_segments(std::span<const double> bars, double s, double e) {
    std::vector<ChordSegment> out;
    if (!(e > 0)) return out;
    double u = 0;
    std::size_t j = 0;
    while (true) {
        ++j;
        // A listed start counts only when it lies after u, so a repeated or falling entry is
        // replaced by a 16-space bar and the walk still moves forward.
        double v = j < bars.size() && bars[j] > u ? bars[j] : u + kDefaultBar;
        // Past the bar starts every bar is 16 spaces: whole bars that end before the clip are
        // stepped over at once rather than walked.
        if (j >= bars.size() && v < s) {
            // With u at 0 and a clip starting at 100, six whole bars are skipped: u becomes 96 and
            // v becomes 112, the bar that holds the clip's start.
            const double skipped = std::floor((s - u) / kDefaultBar);
            if (skipped >= 1) {
                u += skipped * kDefaultBar;
                v = u + kDefaultBar;
            }
        }
        const double beat = beat_of_bar(v - u);
        while (u < v - kEpsilon) {
            // The last beat is cut at the bar line, so a bar of 10 spaces with a beat of 4 gives
            // steps of 4, 4 and 2.
            const double c = std::min(u + beat, v);
            if (u < e - kEpsilon && c > s + kEpsilon) {
                // Reaching the limit is not an error: the segments found so far are returned.
                if (out.size() >= kMaxBeatSegments) return out;
                out.emplace_back(std::max(u, s), std::min(c, e));
            }
            if (!(c > u)) return out;  // a step too small to move on (a position beyond precision)
            u = c;
        }
        if (!(v < e)) break;
        u = v;
    }
    return out;
}

std::vector<DetectedChord> merge_chord_segments(std::span<const ChordSegment> segments,
                                                std::span<const std::optional<audio::ChordMatch>> matches,
                                                const std::function<double(double)>& seconds_at) {
    std::vector<DetectedChord> out;
    std::optional<std::string> previous;
    // The shorter list decides, so a difference in length cannot cause a read past the end of
    // either.
    const std::size_t n = std::min(segments.size(), matches.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!matches[i]) {
            // A segment without a match ends the run, so the same chord is listed again after it:
            // C, C, nothing, C gives two entries.
            previous.reset();
            continue;
        }
        std::string name = audio::chord_note_names(*matches[i]);
        if (previous == name) continue;
        const double at = segments[i].first;
        // The segment's start is stored as the space whatever its unit. For an audio clip that is
        // a time in seconds, which the caller must overwrite.
        out.push_back(DetectedChord{at, seconds_at(at), name, std::min(matches[i]->score, 1.0f)});
        previous = std::move(name);
    }
    return out;
}

base::Result<project::Project> document_project_copy(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return d.project; });
}

base::Result<std::filesystem::path> document_media_folder(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) { return docs.engine().media_folder(d); });
}

base::Result<std::vector<DetectedChord>> detect_audio_clip_chords(Docs& docs, Audio& audio_state,
                                                                  const std::string& clip_id) {
    const std::optional<SharedEngine> engine = shared_engine(audio_state);
    if (!engine) return base::fail(std::string(kOpenASong));
    // The timeline is a reference into the shared engine, so `engine` has to stay in scope for as
    // long as the timeline is used.
    const audio::Timeline& timeline = engine->pair->main;
    ORTLE_TAKE(project, document_project_copy(docs));
    ORTLE_TAKE(media, document_media_folder(docs));
    ORTLE_TAKE(clip, audio::clip_mono_audio(project.arrangement.audio_tracks, clip_id, media));
    if (clip.reversed) return base::fail(std::string(kReversed));

    const double rate = clip.sample_rate;
    const double start = clip.start;
    // A sample rate of 0 makes the clip empty instead of dividing by zero; no segments follow, and
    // the call ends with the sentence for no chords heard.
    const double end = rate > 0 ? start + static_cast<double>(clip.samples.size()) / rate : start;
    const std::vector<ChordSegment> segments = bar_segments(timeline, start, end);
    std::vector<audio::SampleRange> ranges;
    ranges.reserve(segments.size());
    // The samples begin at the clip's start, so that start is subtracted first: at 48000 Hz, a
    // clip starting at 1 s and a segment from 2 to 2.5 s give samples 48000 to 72000.
    for (const auto& [from, to] : segments) ranges.emplace_back(sample_index(from - start, rate), sample_index(to - start, rate));
    const auto frames = audio::analyse_chords(clip.samples, static_cast<float>(clip.sample_rate), ranges);
    const auto matches = audio::match_chord_templates(frames);
    std::vector<DetectedChord> chords = merge_chord_segments(segments, matches, audio::seconds_unchanged);
    // Until this loop runs, `space` still holds seconds from the merge.
    for (DetectedChord& c : chords) c.space = audio::seconds_to_spaces(timeline, c.seconds);
    // An empty result is a failure here, whereas the MIDI path returns an empty list when its
    // notes match no chord.
    if (chords.empty()) return base::fail(std::string(kNoChordsHeard));
    return chords;
}

base::Result<std::vector<DetectedChord>> detect_midi_clip_chords(Docs& docs, Audio& audio_state,
                                                                 const std::string& clip_id) {
    const std::optional<SharedEngine> engine = shared_engine(audio_state);
    if (!engine) return base::fail(std::string(kOpenASong));
    const audio::Timeline& timeline = engine->pair->main;
    // Fetched before the document is opened below, so this call, which takes Docs itself, does not
    // run inside that callback.
    ORTLE_TAKE(bars, song_bar_starts(docs));
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::vector<DetectedChord>> {
        // Points into the open document's project, so it must not be used outside this callback.
        const project::MidiClip* clip = nullptr;
        for (const project::MidiTrack& t : d.project.arrangement.midi_tracks) {
            const auto found = std::find_if(t.clips.begin(), t.clips.end(), [&](const auto& c) { return c.id == clip_id; });
            if (found != t.clips.end()) {
                clip = &*found;
                break;
            }
        }
        if (!clip) return base::fail(base::fill("No MIDI clip {}.", clip_id));
        if (clip->notes.empty()) return base::fail(std::string(kNoNotes));
        std::vector<audio::ChromaNote> notes;
        notes.reserve(clip->notes.size());
        // Note positions count from the clip's start, and a note is cut at the clip's end: in a
        // clip at 32 of length 16, a note at 14 of length 4 runs from 46 to 48.
        for (const project::MidiNote& n : clip->notes)
            notes.push_back({clip->start + n.at, clip->start + std::min(n.at + n.length, clip->length), n.key, n.velocity});
        const std::vector<ChordSegment> segments = beat_segments(bars, clip->start, clip->start + clip->length);
        std::vector<audio::ChromaWindow> windows;
        windows.reserve(segments.size());
        for (const auto& [from, to] : segments) windows.push_back({from, to});
        const auto frames = audio::detect_chords(notes, windows);
        const auto matches = audio::match_chord_templates(frames);
        return merge_chord_segments(segments, matches,
                                    [&](double spaces) { return audio::space_to_played_seconds(timeline, spaces); });
    });
}

// Compares the first space start at or after the position with the one before it. With starts
// every 240 ticks, 2.6 spaces is tick 624, which is 144 from 480 and 96 from 720, so space 3 is
// chosen.
std::uint32_t nearest_track_space(const core::SongTrack& track, double spaces) {
    const std::vector<double> ticks = core::track_space_ticks(track);
    const std::size_t count = track.space_count;
    if (count == 0) return 0;
    const double x = spaces * 240.0;
    const std::size_t b = static_cast<std::size_t>(std::lower_bound(ticks.begin(), ticks.end(), x) - ticks.begin());
    const std::size_t a = b == 0 ? 0 : b - 1;
    // The strict comparison gives a tie to the earlier space. At or before the first start, a and
    // b are both 0.
    if (b < count) return static_cast<std::uint32_t>(std::fabs(ticks[b] - x) < std::fabs(ticks[a] - x) ? b : a);
    // In the last space, at the end tick or past it: the last space.
    return static_cast<std::uint32_t>(count - 1);
}

base::Result<DocumentView> place_chords_on_track(Docs& docs, std::uint64_t track,
                                                 const std::vector<DetectedChord>& chords) {
    // Also a precondition for the range below, where the least and greatest placed chords are
    // dereferenced.
    if (chords.empty()) return base::fail(std::string(kNoChordsGiven));
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const core::Song& song = d.song();
        if (track >= song.tracks.size()) return base::fail(core::no_track_sentence(track));
        const core::SongTrack& song_track = song.tracks[track];
        if (core::is_drum_track(song_track)) return base::fail(std::string(kDrumTrack));
        std::vector<project::LyricWord> placed;
        placed.reserve(chords.size());
        for (const DetectedChord& c : chords)
            placed.push_back({nearest_track_space(song_track, c.space), std::string(base::truncate_scalars(c.name, kChordChars))});
        const auto [least, greatest] = std::minmax_element(
            placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.space < b.space; });
        const std::uint32_t from = least->space;
        const std::uint32_t to = greatest->space;
        // Symbols outside the placed range are kept. With symbols at 2, 10 and 20 and new chords
        // from 8 to 16, those at 2 and 20 stay and the one at 10 goes.
        std::vector<project::LyricWord> symbols;
        // The project can hold fewer track entries than the song; such a track has no earlier
        // symbols to keep.
        if (track < d.project.tracks.size())
            for (const project::LyricWord& w : d.project.tracks[track].chords)
                if (w.space < from || w.space > to) symbols.push_back(w);
        symbols.insert(symbols.end(), placed.begin(), placed.end());
        // A failure here returns before the song is pushed to the engine.
        ORTLE_TRY(replace_track_chords(d, track, symbols));
        return push_song_to_engine(d, docs.engine());
    });
}

void register_chord_detect_commands(CommandSet& commands) {
    using Text = std::string;
    const auto docs = state<Docs>("docs");
    const auto audio = state<Audio>("audio");
    declare(commands, {"audio_clip_chords", Async, Family::Analysis, Plain},
            make_handler([](Docs& d, Audio& a, Text clip) { return detect_audio_clip_chords(d, a, clip); },
                         docs, audio, arg<Text>("clip")));
    declare(commands, {"midi_clip_chords", Async, Family::Analysis, Plain},
            make_handler([](Docs& d, Audio& a, Text clip) { return detect_midi_clip_chords(d, a, clip); },
                         docs, audio, arg<Text>("clip")));
    // Unlike the two detection commands, which reply with a chord list, this one replies with the
    // document's new view.
    declare(commands, {"put_chords_on_track", Async, Family::Analysis, View},
            make_handler(
                [](Docs& d, Audio&, std::uint64_t track, std::vector<DetectedChord> chords) {
                    return view_answer(place_chords_on_track(d, track, chords));
                },
                docs, audio, arg<std::uint64_t, json::Usize>("track"),
                arg<std::vector<DetectedChord>>("chords")));
}

}  // namespace ortle::desktop
