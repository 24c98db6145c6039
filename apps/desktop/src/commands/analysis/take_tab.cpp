/*
 * Turns recorded audio into tab: the clips in a time range are cut to mono segments, a note
 * detector finds onsets in each, and the pitches kept are placed on a tab track as one batch of
 * edits. Times pass from a frame in the segment to seconds on the arrangement, then through
 * SongClock to a tick of the written song. All of this works on a snapshot, and the final edit
 * goes through only if the document's stamp is still the snapshot's.
 */
#include "commands/analysis/take_tab.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <utility>

#include "app/document_names.hpp"
#include "arrange/track_lookup.hpp"
#include "midi_input/tab_placement.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;
namespace ej = core::editjson;

constexpr std::string_view kNoClips = "That audio track has no clips there.";
constexpr std::string_view kDrumTakeToTab = "Take to tab works on guitar and bass tracks (drums can't be heard as pitches).";

// The detector is fed at most this many samples at a time.
constexpr std::size_t kFeedBlock = 4096;

// Overtone intervals of a lower candidate, in semitones (and every interval above 32).
constexpr int kOvertoneIntervals[] = {12, 19, 24, 28, 31};

// A product of seconds and a rate as a frame index: truncated, negative and NaN giving 0,
// values past the range the largest index.
std::uint64_t frame_index(double seconds, double rate) {
    // NaN fails the comparison and becomes 0 here, just as negative seconds do.
    const double x = (seconds > 0 ? seconds : 0.0) * rate;
    if (!(x > 0)) return 0;
    // The bound is 2^64, the first double too large for the type; converting it or anything above
    // would be undefined. The largest index itself has no exact double, hence the test against the
    // next power of two.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// One clip's sound, already mixed to mono, trimmed and, if need be, reversed, so that sample 0 is
// what is heard at `start`.
struct ClipSegment {
    std::vector<float> samples;
    double start = 0;  // the clip's start on the arrangement, seconds
    double rate = 0;
};

// The arrangement's seconds against the song as played.
struct SongClock {
    audio::Timeline timeline;
    double end_tick = 0;     // T: the later of the end and the last event
    double end_seconds = 0;  // S_end
    bool reordered = false;  // repeats make the played order differ from the written one

    explicit SongClock(const core::Song& song) : timeline(audio::build_timeline(0, song).main) {
        end_tick = static_cast<double>(audio::end_tick(timeline));
        // Events can lie beyond the nominal end, and the bisection in written_tick can't reach
        // past this tick.
        if (!timeline.events.empty())
            end_tick = std::max(end_tick, static_cast<double>(timeline.events.back().tick));
        end_seconds = audio::ticks_to_seconds(timeline, end_tick);
        const core::PlayOrder& order = audio::play_order(timeline);
        // A single span that begins at 0 both as written and as played maps each tick to itself,
        // so the lookup in the play order can be left out.
        reordered = order.size() > 1 || (order.size() == 1 && (order[0].from != 0 || order[0].played_start != 0));
    }

    // The written song tick heard at `seconds`: the played tick by bisection, then its place in
    // the notation when the repeats reorder the song.
    double written_tick(double seconds) const {
        // This relies on seconds never falling as ticks rise. Fifty halvings shrink a span of
        // 1,000,000 ticks to about a billionth of a tick. Times at or before 0 end at tick 0, and
        // times past the end close in on end_tick.
        double lo = 0;
        double hi = end_tick;
        for (int i = 0; i < 50; ++i) {
            const double mid = (lo + hi) / 2;
            if (audio::ticks_to_seconds(timeline, mid) < seconds) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return reordered ? core::played_to_song_position(audio::play_order(timeline), lo).tick : lo;
    }
};

// Pitches 40 and 52 lie 12 apart and match; 40 and 47 lie 7 apart and do not.
bool is_overtone_interval(int d) {
    return d > 32 || std::find(std::begin(kOvertoneIntervals), std::end(kOvertoneIntervals), d) != std::end(kOvertoneIntervals);
}

// The onsets of one segment's records with at least one pitch, at their arrangement times.
void onset_items(std::span<const audio::NoteOnset> records, double start, double rate, std::uint8_t low,
                 std::uint8_t high, std::size_t strings, std::vector<OnsetItem>& items) {
    // A record's onset counts samples from the start of the segment, not of the block it came
    // from: onset 22050 at 44100 Hz in a clip starting at 3 s gives 3.5 s.
    for (const audio::NoteOnset& r : records) {
        std::vector<std::uint8_t> pitches = onset_pitches(r, low, high, strings);
        if (pitches.empty()) continue;
        items.push_back(OnsetItem{static_cast<double>(r.onset) / rate + start, std::move(pitches)});
    }
}

// The detector over one segment, fed in blocks and then 0.2 s of zeros, its records turned into
// items as they come (a record holds two long spectra; only its pitches are kept).
void detect_segment(const ClipSegment& segment, std::uint8_t low, std::uint8_t high, std::size_t strings,
                    std::vector<OnsetItem>& items) {
    // Each segment gets a detector of its own, made for its sample rate, so no sound carries over
    // from one clip to the next.
    audio::NoteDetector detector = audio::analyse_frame(segment.rate);
    const std::span<const float> samples(segment.samples);
    for (std::size_t at = 0; at < samples.size(); at += kFeedBlock) {
        const auto records = audio::detect_notes(detector, samples.subspan(at, std::min(kFeedBlock, samples.size() - at)));
        onset_items(records, segment.start, segment.rate, low, high, strings, items);
    }
    // The silence keeps the detector running past the last sample, with 8820 zeros at 44100 Hz,
    // and the records that come out only then are gathered too.
    const std::vector<float> zeros(static_cast<std::size_t>(frame_index(0.2, segment.rate)), 0.0f);
    const auto records = audio::detect_notes(detector, zeros);
    onset_items(records, segment.start, segment.rate, low, high, strings, items);
}

// The pointer refers into track.takes, so it holds only while that list is left alone. An unknown
// id gives null.
const project::Take* find_take(const project::AudioTrack& track, const std::string& id) {
    for (const project::Take& t : track.takes)
        if (t.id == id) return &t;
    return nullptr;
}

// The audio under the track's clips that overlap [from, to), each take read once.
base::Result<std::vector<ClipSegment>> clip_segments(const project::AudioTrack& track, const fs::path& media,
                                                     double from, double to) {
    // Keyed by take id, so several clips cut from one take share a single read of its file.
    std::map<std::string, audio::TakeAudio> cache;
    std::vector<ClipSegment> segments;
    for (const project::AudioClip& clip : track.clips) {
        // Clips that merely touch the range are left out: one that ends at 5 s does not overlap a
        // range from 5 s. An overlapping clip is taken whole, and its onsets outside the range are
        // dropped later, in transcribe_take_range.
        if (clip.muted || !(clip.start + clip.length > from && to > clip.start)) continue;
        const project::Take* take = find_take(track, clip.take);
        if (take == nullptr) continue;
        auto cached = cache.find(take->id);
        if (cached == cache.end()) {
            // The name is checked before it is joined to the media folder. A name that isn't bare
            // fails the whole command, whereas a clip whose take is unknown is just skipped.
            if (!project::is_bare_file_name(take->file))
                return base::fail(project::not_a_media_file(track.name, take->file));
            ORTLE_TAKE(audio, audio::read_take_audio((media / take->file).string()));
            cached = cache.emplace(take->id, std::move(audio)).first;
        }
        const audio::TakeAudio& audio = cached->second;
        // A channel count of 0 is read as 1, which keeps the division below defined.
        const std::uint16_t channels = audio.channels == 0 ? 1 : audio.channels;
        const double rate = audio.sample_rate;
        const std::uint64_t frames = audio.samples.size() / channels;
        const std::uint64_t first = frame_index(clip.offset, rate);
        // A clip that runs past its take gets only the frames that exist: with 10 s of sound, an
        // offset of 8 s and a length of 5 s yield 2 s. This also keeps the end within what
        // mono_frames may read.
        const std::uint64_t end = std::min(frames, frame_index(clip.offset + clip.length, rate));
        std::vector<float> samples = mono_frames(audio, first, end);
        // Reversing comes after trimming, so the same stretch of the take is heard backwards; the
        // other order would pick a different stretch.
        if (clip.reversed) std::reverse(samples.begin(), samples.end());
        segments.push_back(ClipSegment{std::move(samples), clip.start, rate});
    }
    if (segments.empty()) return base::fail(std::string(kNoClips));
    return segments;
}

// The pitch range of the target track: its lowest open string up to its highest plus the
// highest fret (at least 24).
struct PitchRange {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

// Open strings from 40 to 64 and a highest fret of 22 give 40 to 88, since the fret counts as at
// least 24. The clamp keeps both ends within MIDI's 0 to 127 before they are narrowed to a byte.
PitchRange pitch_range(const core::SongTrack& track, std::size_t strings) {
    const std::vector<std::int16_t> open = core::open_pitches_transposed(track, 0, strings);
    if (open.empty()) return {};
    const int lowest = *std::min_element(open.begin(), open.end());
    const int highest = *std::max_element(open.begin(), open.end());
    const int top = highest + std::max<int>(core::effective_highest_fret(track), 24);
    return {static_cast<std::uint8_t>(std::clamp(lowest, 0, 127)), static_cast<std::uint8_t>(std::clamp(top, 0, 127))};
}

}  // namespace

std::vector<float> mono_frames(const audio::TakeAudio& audio, std::uint64_t first, std::uint64_t end) {
    std::vector<float> out;
    if (end <= first) return out;
    const std::size_t channels = audio.channels == 0 ? 1 : audio.channels;
    out.reserve(static_cast<std::size_t>(end - first));
    for (std::uint64_t i = first; i < end; ++i) {
        // Samples are interleaved, so frame 10 of a stereo take begins at sample 20.
        const float* frame = audio.samples.data() + static_cast<std::size_t>(i) * channels;
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += frame[c];
        out.push_back(sum / static_cast<float>(channels));
    }
    return out;
}

// Works in three passes: gather candidates by the record's measures, drop those explained by
// another pitch, then cut to the number of strings by salience.
std::vector<std::uint8_t> onset_pitches(const audio::NoteOnset& record, std::uint8_t low, std::uint8_t high,
                                        std::size_t strings) {
    const int top = std::min<int>(high, 120);
    std::vector<int> candidates;
    for (int p = low; p <= top; ++p) {
        const auto note = static_cast<std::uint8_t>(p);
        if (audio::pitch_class_salience(record, note, false) && audio::note_rise_ratio(record, note) >= 1.6f &&
            record.salience[static_cast<std::size_t>(p)] >= 0.45f)
            candidates.push_back(p);
    }
    const auto salience = [&](int p) { return record.salience[static_cast<std::size_t>(p)]; };
    std::vector<int> kept;
    // Each candidate is tested against all the candidates, dropped ones included, so the order of
    // testing doesn't matter. A lower pitch with its fundamental present and a salience of 0.5
    // removes an overtone with a salience of up to 1.25; a stronger one stays as a note of its
    // own.
    for (const int c : candidates) {
        const bool overtone = std::any_of(candidates.begin(), candidates.end(), [&](int a) {
            return a < c && is_overtone_interval(c - a) && audio::fundamental_present(record, static_cast<std::uint8_t>(a)) &&
                   salience(a) >= 0.4f * salience(c);
        });
        if (!overtone) kept.push_back(c);
    }
    std::vector<int> notes;
    for (const int c : kept) {
        // The reverse case: if 40 and 52 were both kept but 40 has no fundamental, 40 is taken for
        // a shadow of 52 and dropped.
        const bool octave_above = std::find(kept.begin(), kept.end(), c + 12) != kept.end();
        if (octave_above && !audio::fundamental_present(record, static_cast<std::uint8_t>(c))) continue;
        notes.push_back(c);
    }
    // The swapped arguments put the greatest salience first. The sort is stable, so of two equal
    // pitches the lower one survives the cut.
    std::stable_sort(notes.begin(), notes.end(),
                     [&](int a, int b) { return base::total_order_less(salience(b), salience(a)); });
    if (notes.size() > strings) notes.resize(strings);
    std::sort(notes.begin(), notes.end());
    return {notes.begin(), notes.end()};
}

base::Result<TakeToTabReply> transcribe_take_range(Docs& docs, const TakeToTabRequest& request,
                                                   const TakeToTabHooks& hooks) {
    // The song, the arrangement, the media folder and the stamp come from one copy, so they belong
    // together while the slow work runs.
    ORTLE_TAKE(snapshot, render_snapshot(docs));
    const project::AudioTrack* audio_track = find_audio_track(snapshot.arrangement, request.audio_track);
    if (audio_track == nullptr) return base::fail(base::fill("No audio track {}.", request.audio_track));
    const double from = request.from ? std::max(*request.from, 0.0) : 0.0;
    const double to = request.to ? *request.to : std::numeric_limits<double>::infinity();

    ORTLE_TAKE(segments, clip_segments(*audio_track, snapshot.media_folder, from, to));
    // The end is measured from the samples really read, not from the clips' stated lengths.
    double material_end = -std::numeric_limits<double>::infinity();
    for (const ClipSegment& s : segments) {
        const double end = s.start + static_cast<double>(s.samples.size()) / s.rate;
        if (end > material_end) material_end = end;
    }
    // This gives the window an end even when the request has none: material ending at 12 s with no
    // `to` gives 12, and with `to` at 10 gives 10.
    const double window_end = std::min(to, material_end);
    const std::uint32_t grid = request.grid.value_or(1);

    const core::Song& song = snapshot.song;
    // The index must be checked before the track is taken from the list.
    if (request.track >= song.tracks.size()) return base::fail(core::no_track_sentence(request.track));
    const core::SongTrack& track = song.tracks[static_cast<std::size_t>(request.track)];
    if (core::is_drum_track(track)) return base::fail(std::string(kDrumTakeToTab));

    const std::size_t strings = std::min<std::size_t>(track.strings, 8);
    const PitchRange range = pitch_range(track, strings);
    const SongClock clock(song);

    std::vector<OnsetItem> items;
    for (const ClipSegment& segment : segments) detect_segment(segment, range.low, range.high, strings, items);
    // The sound is no longer needed once the pitches are known, so its memory is released before
    // the tab is placed.
    segments.clear();

    std::vector<TimedNote> events;
    for (const OnsetItem& item : items) {
        // The window includes its start and excludes its end. Onsets after the end of the song
        // have no tick to go to and are dropped here, before placement, so they don't show in the
        // reply's skipped count.
        if (!(from <= item.time && item.time < window_end) || clock.end_seconds < item.time) continue;
        const double tick = clock.written_tick(item.time);
        // The pitches of one onset share its tick, which keeps a chord together.
        for (const std::uint8_t p : item.pitches) events.push_back(TimedNote{tick, p, 100});
    }
    ORTLE_TAKE(placed, recorded_notes_to_tab(song, request.track, events, grid, nullptr));
    std::vector<ej::EditJson>& edits = placed.ops;
    // Counted now because the ops are moved away when the edit is applied.
    const std::uint64_t notes = count_set_notes(edits);

    if (!request.keep.value_or(false) && !(from > clock.end_seconds)) {
        // The range's ends as spaces of the target track (its time regions included): the first
        // space starting at or after each end's written tick.
        const std::uint64_t first = ej::plain_space_index(track, clock.written_tick(from) / 240.0);
        // When the window outlasts the song, the clearing runs to the track's last space.
        const std::uint64_t last = window_end >= 0 && window_end <= clock.end_seconds
                                       ? ej::plain_space_index(track, clock.written_tick(window_end) / 240.0)
                                       : std::uint64_t{track.space_count};
        // The clear must come first in the batch, or it would wipe the notes just placed. It is
        // added even when no notes were heard, but not for an empty range.
        if (first < last) edits.insert(edits.begin(), ej::Clear({request.track}, first, last, false));
    }

    if (hooks.detected) hooks.detected();
    // The spaces were worked out on the snapshot: a song changed since is refused whole.
    const auto unchanged = [&](const OpenDocument& d) -> std::optional<std::string> {
        if (document_stamp(d) != snapshot.stamp) return std::string(kTakeSongChanged);
        return std::nullopt;
    };
    // The guard looks at the document as it is when the edit is about to be applied; the sentence
    // it returns on a changed stamp is the refusal.
    auto view = apply_edit_json(docs, std::move(edits), {.guard = unchanged});
    if (!view) return base::fail(std::move(view).error());
    return TakeToTabReply{std::move(*view), notes, placed.skipped};
}

void register_take_tab_command(CommandSet& commands) {
    // The request is filled by position, so the handler's values must keep the order of
    // TakeToTabRequest's fields, and the bindings the order of the handler's parameters.
    declare(commands, {"take_to_tab", Async, Family::Analysis, Plain, WritesDocument},
            make_handler(
                [](Docs& docs, std::string audio_track, std::uint64_t track, std::optional<double> from,
                   std::optional<double> to, std::optional<std::uint32_t> grid, std::optional<bool> keep) {
                    return transcribe_take_range(
                        docs, TakeToTabRequest{std::move(audio_track), track, from, to, grid, keep});
                },
                state<Docs>("docs"), arg<std::string>("audioTrack"), arg<std::uint64_t, json::Usize>("track"),
                opt<double>("from"), opt<double>("to"), opt<std::uint32_t>("grid"), opt<bool>("keep")));
}

}  // namespace ortle::desktop
