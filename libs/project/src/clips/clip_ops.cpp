#include "ortle/project/clips/clip_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/midi/midi_join.hpp"

#include "batch_tables.hpp"
#include "clip_lookup.hpp"

namespace ortle::project {

namespace {

using detail::clip_before;
using detail::clip_index;
using detail::ClipSlots;
using detail::RefLists;

// Audio splits keep this much room on both sides of the cut; MIDI splits the clip tolerance.
constexpr double kAudioSplitRoom = 0.0001;

// The most clips or references a batch reserves room for ahead; more grow as they come.
constexpr std::size_t kSizeHint = 1024;

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";

struct TakeCopy {
    std::string take;
    std::size_t target = 0;
    std::string new_take;
};

struct MidiPlace {
    std::size_t track = 0;
    std::size_t clip = 0;
};

base::Result<std::size_t> find_audio_track(const std::vector<AudioTrack>& tracks, const std::string& id) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return i;
    return base::fail(base::fill("No audio track {}.", id));
}

base::Result<std::size_t> find_midi_track(const std::vector<MidiTrack>& tracks, const std::string& id) {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return i;
    return base::fail(base::fill("No MIDI track {}.", id));
}

using detail::no_clip;

// The state of one batch: the ids in use (only ever growing), the placed and answer lists, the
// takes copied to other tracks, the tracks whose clips the batch touched, and where the clips of
// each track lie.
struct Batch {
    // `ops`: the number of operations, which sizes the lists and indexes (up to a bound).
    Batch(Arrangement& arrangement, std::size_t ops)
        : a(arrangement), refs(std::min(ops, kSizeHint)), audio(a.audio_tracks, std::min(ops, kSizeHint)),
          midi(a.midi_tracks, std::min(ops, kSizeHint)) {}

    Arrangement& a;
    // The ids in use, gathered when the batch first adds or removes an id: until then its
    // operations have only moved clips, which leaves the tracks with the ids they started with.
    std::vector<std::string>& audio_ids() {
        if (!audio_ids_) audio_ids_ = ids_of(audio, a.audio_tracks.size());
        return *audio_ids_;
    }
    std::vector<std::string>& midi_ids() {
        if (!midi_ids_) midi_ids_ = ids_of(midi, a.midi_tracks.size());
        return *midi_ids_;
    }
    RefLists refs;
    std::vector<TakeCopy> take_copies;
    std::vector<bool> audio_touched = std::vector<bool>(a.audio_tracks.size(), false);
    std::vector<bool> midi_touched = std::vector<bool>(a.midi_tracks.size(), false);
    ClipSlots<AudioTrack> audio;
    ClipSlots<MidiTrack> midi;

private:
    template <class Track>
    static std::vector<std::string> ids_of(ClipSlots<Track>& slots, std::size_t tracks) {
        std::vector<std::string> ids;
        for (std::size_t t = 0; t < tracks; ++t)
            for (std::size_t i = 0; i < slots.count(t); ++i)
                if (slots.live(t, i)) ids.push_back(slots.at(t, i).id);
        return ids;
    }
    std::optional<std::vector<std::string>> audio_ids_;
    std::optional<std::vector<std::string>> midi_ids_;
};

// The first MIDI clip with the id, in track order.
base::Result<MidiPlace> find_midi_clip(Batch& b, const std::string& id) {
    for (std::size_t t = 0; t < b.a.midi_tracks.size(); ++t)
        if (const auto at = b.midi.find(t, id)) return MidiPlace{t, *at};
    return base::fail(base::fill("No MIDI clip {}.", id));
}


// A start that is given: refused when not finite, 0 when negative.
base::Result<std::optional<double>> new_start(const std::optional<double>& start) {
    if (!start) return std::optional<double>();
    if (!std::isfinite(*start)) return base::fail("A clip needs a start.");
    return std::optional<double>(*start < 0 ? 0.0 : *start);
}

base::Result<void> too_short() { return base::fail("A clip can't be shorter than nothing."); }

// The take id the clip plays on the target track: its own when the target has it, else the
// copy this batch already made there, else a new copy of the source track's take.
base::Result<std::string> take_on_target(Batch& b, std::size_t source, std::size_t target, const std::string& take) {
    AudioTrack& to = b.a.audio_tracks[target];
    if (source == target || std::any_of(to.takes.begin(), to.takes.end(), [&](const Take& t) { return t.id == take; }))
        return take;
    for (const TakeCopy& copy : b.take_copies)
        if (copy.take == take && copy.target == target) return copy.new_take;
    const AudioTrack& from = b.a.audio_tracks[source];
    const auto found = std::find_if(from.takes.begin(), from.takes.end(), [&](const Take& t) { return t.id == take; });
    if (found == from.takes.end()) return base::fail(base::fill("The recording {} is missing.", take));
    Take copy = *found;
    copy.id = next_take_id("take-", b.a.audio_tracks);
    b.take_copies.push_back(TakeCopy{take, target, copy.id});
    std::string id = copy.id;
    b.a.audio_tracks[target].takes.push_back(std::move(copy));
    return id;
}

base::Result<void> run(Batch& b, const clip_op::Audio& op) {
    auto& tracks = b.a.audio_tracks;
    ORTLE_TAKE(source, find_audio_track(tracks, op.track));
    std::size_t target = source;
    if (op.to_track) {
        ORTLE_TAKE(found, find_audio_track(tracks, *op.to_track));
        target = found;
    }
    const auto index = b.audio.find(source, op.clip);
    if (!index) return no_clip(op.clip);
    AudioClip clip = b.audio.at(source, *index);

    ORTLE_TAKE(start, new_start(op.start));
    if (start) {
        if (!op.keep_music) {
            clip.start = *start;
        } else {
            const double shift = clip.start - *start;
            clip.start = *start;
            clip.length += shift;
            if (!clip.reversed) clip.offset -= shift;
        }
    }
    if (op.length) {
        const double grow = *op.length - clip.length;
        clip.length = *op.length;
        if (clip.reversed) clip.offset -= grow;
    }
    if (!(clip.length > kClipEpsilon)) return too_short();
    clip.fade_in = std::min(std::max(clip.length, 0.0), std::max(clip.fade_in, 0.0));
    clip.fade_out = std::min(std::max(clip.length - clip.fade_in, 0.0), std::max(clip.fade_out, 0.0));

    ORTLE_TAKE(take, take_on_target(b, source, target, clip.take));
    clip.take = std::move(take);

    if (op.copy) {
        clip.id = next_audio_clip_id(b.audio_ids());
    } else {
        b.audio.remove(source, *index);
        b.audio_touched[source] = true;
    }
    b.audio_touched[target] = true;
    ClipRef ref{std::string(kAudio), tracks[target].id, clip.id};
    b.audio.append(target, std::move(clip));
    b.refs.place(std::move(ref));
    return {};
}

base::Result<void> run(Batch& b, const clip_op::Midi& op) {
    auto& tracks = b.a.midi_tracks;
    ORTLE_TAKE(at, find_midi_clip(b, op.clip));
    std::size_t target = at.track;
    if (op.to_track) {
        ORTLE_TAKE(found, find_midi_track(tracks, *op.to_track));
        target = found;
    }
    MidiClip clip = b.midi.at(at.track, at.clip);

    ORTLE_TAKE(start, new_start(op.start));
    if (start) {
        if (!op.keep_music) {
            clip.start = *start;
        } else {
            const double shift = clip.start - *start;
            clip.start = *start;
            clip.length += shift;
            for (MidiNote& n : clip.notes) n.at += shift;
            for (MidiCc& c : clip.cc) c.at += shift;
            std::erase_if(clip.notes, [](const MidiNote& n) { return n.at < -kClipEpsilon; });
            std::erase_if(clip.cc, [](const MidiCc& c) { return c.at < -kClipEpsilon; });
        }
    }
    if (op.length) clip.length = *op.length;
    if (!(clip.length > kClipEpsilon)) return too_short();
    const double end = clip.length - kClipEpsilon;
    std::erase_if(clip.notes, [&](const MidiNote& n) { return !(n.at < end); });
    std::erase_if(clip.cc, [&](const MidiCc& c) { return !(c.at < end); });
    for (MidiNote& n : clip.notes)
        if (n.at < 0) n.at = 0;

    if (op.copy) {
        clip.id = next_midi_clip_id(b.midi_ids());
    } else {
        b.midi.remove(at.track, at.clip);
        b.midi_touched[at.track] = true;
    }
    b.midi_touched[target] = true;
    ClipRef ref{std::string(kMidi), tracks[target].id, clip.id};
    b.midi.append(target, std::move(clip));
    b.refs.place(std::move(ref));
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitAudio& op) {
    ORTLE_TAKE(track, find_audio_track(b.a.audio_tracks, op.track));
    const auto index = b.audio.find(track, op.clip);
    if (!index) return no_clip(op.clip);
    const AudioClip whole = b.audio.at(track, *index);
    const double d = op.at - whole.start;
    if (!(d > kAudioSplitRoom && d < whole.length - kAudioSplitRoom)) return {};
    std::string id = next_audio_clip_id(b.audio_ids());
    b.audio.at(track, *index) = audio_clip_piece(whole, 0.0, d, whole.id);
    b.audio.append(track, audio_clip_piece(whole, d, whole.length, id));
    b.audio_touched[track] = true;
    b.refs.add_answer(ClipRef{std::string(kAudio), op.track, whole.id});
    b.refs.add_answer(ClipRef{std::string(kAudio), op.track, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitMidi& op) {
    ORTLE_TAKE(at, find_midi_clip(b, op.clip));
    MidiTrack& t = b.a.midi_tracks[at.track];
    const MidiClip whole = b.midi.at(at.track, at.clip);
    const double d = op.at - whole.start;
    if (!(d > kClipEpsilon && d < whole.length - kClipEpsilon)) return {};
    std::string id = next_midi_clip_id(b.midi_ids());
    MidiClip before = midi_clip_piece(whole, 0.0, d, whole.id);
    for (MidiNote& n : before.notes) n.length = std::min(n.length, d - n.at);
    b.midi.at(at.track, at.clip) = std::move(before);
    b.midi.append(at.track, midi_clip_piece(whole, d, whole.length, id));
    b.midi_touched[at.track] = true;
    b.refs.add_answer(ClipRef{std::string(kMidi), t.id, whole.id});
    b.refs.add_answer(ClipRef{std::string(kMidi), t.id, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteAudio& op) {
    ORTLE_TAKE(track, find_audio_track(b.a.audio_tracks, op.track));
    // Without an index the track may hold the id more than once: every such clip goes.
    const auto index = b.audio.find(track, op.clip);
    if (!index) return no_clip(op.clip);
    b.audio_ids();
    b.audio.remove(track, *index);
    while (const auto again = b.audio.find(track, op.clip)) b.audio.remove(track, *again);
    b.audio_touched[track] = true;
    b.refs.drop(op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteMidi& op) {
    ORTLE_TAKE(at, find_midi_clip(b, op.clip));
    b.midi_ids();
    b.midi.remove(at.track, at.clip);
    b.midi_touched[at.track] = true;
    b.refs.drop(op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::JoinMidi& op) {
    // The join works on the plain lists of every MIDI track, and takes clips away.
    b.midi_ids();
    b.midi.settle_all();
    ORTLE_TAKE(joined, join_midi_clip_list(b.a, op.clips));
    ORTLE_TAKE(at, find_midi_clip(b, joined));
    b.midi_touched[at.track] = true;
    b.refs.add_answer(ClipRef{std::string(kMidi), b.a.midi_tracks[at.track].id, std::move(joined)});
    return {};
}

const std::unordered_set<std::string> kNoExempt;

base::Result<void> run(Batch& b, const clip_op::ClearAudio& op) {
    ORTLE_TAKE(track, find_audio_track(b.a.audio_tracks, op.track));
    if (op.from < op.to) {
        b.audio.settle(track);
        clear_audio_range(b.a.audio_tracks[track], op.from, op.to, kNoExempt, b.audio_ids());
        b.audio_touched[track] = true;
    }
    return {};
}

base::Result<void> run(Batch& b, const clip_op::ClearMidi& op) {
    ORTLE_TAKE(track, find_midi_track(b.a.midi_tracks, op.track));
    if (op.from < op.to) {
        b.midi.settle(track);
        clear_midi_range(b.a.midi_tracks[track], op.from, op.to, kNoExempt, b.midi_ids());
        b.midi_touched[track] = true;
    }
    return {};
}

// Whether some clip of the track that `skip` does not pass over lies across one of `ranges` (as a
// range clear would cut it); none when a position is NaN and the answer is left to the clears.
template <class Track, class Skip>
std::optional<bool> any_cut(ClipSlots<Track>& slots, std::size_t track,
                            const std::vector<std::pair<double, double>>& ranges, Skip skip) {
    // The starts of the clips looked at, and the latest end among those up to each one; when the
    // clips come in order of start no sort is needed.
    std::vector<double> starts;
    std::vector<double> latest;
    starts.reserve(slots.count(track));
    latest.reserve(slots.count(track));
    bool in_order = true;
    for (std::size_t i = 0; i < slots.count(track); ++i) {
        if (skip(i)) continue;
        const auto& c = slots.at(track, i);
        const double end = c.start + c.length;
        if (std::isnan(c.start) || std::isnan(end)) return std::nullopt;
        if (!starts.empty() && c.start < starts.back()) in_order = false;
        starts.push_back(c.start);
        latest.push_back(latest.empty() ? end : std::max(latest.back(), end));
    }
    if (!in_order) {
        std::vector<std::pair<double, double>> spans;
        spans.reserve(starts.size());
        for (std::size_t i = 0; i < slots.count(track); ++i) {
            if (skip(i)) continue;
            const auto& c = slots.at(track, i);
            spans.emplace_back(c.start, c.start + c.length);
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            starts[i] = spans[i].first;
            latest[i] = i == 0 ? spans[i].second : std::max(latest[i - 1], spans[i].second);
        }
    }
    for (const std::pair<double, double>& range : ranges) {
        const double from = range.first;
        const double to = range.second;
        if (std::isnan(from) || std::isnan(to)) return std::nullopt;
        const auto before_end =
            std::partition_point(starts.begin(), starts.end(), [&](double start) { return start < to - kClipEpsilon; });
        const auto n = static_cast<std::size_t>(before_end - starts.begin());
        if (n > 0 && latest[n - 1] > from + kClipEpsilon) return true;
    }
    return false;
}

std::unordered_set<std::string> exempt_ids(const std::vector<ClipRef>& placed) {
    std::unordered_set<std::string> exempt;
    exempt.reserve(placed.size());
    for (const ClipRef& r : placed) exempt.insert(r.clip);
    return exempt;
}

// The placed clips of one kind still there: per track their song-time ranges and positions, and
// per placed reference the track it names (none for a reference of the other kind).
struct PlacedOnTracks {
    std::vector<std::vector<std::pair<double, double>>> ranges;
    std::vector<std::vector<std::size_t>> positions;
    std::vector<std::optional<std::size_t>> home;
};

// False when a placed reference names a track that is not there (the cuts then report it).
template <class Track, class FindTrack>
bool gather_placed(ClipSlots<Track>& slots, const std::vector<Track>& tracks, const std::vector<ClipRef>& placed,
                   std::string_view kind, FindTrack find_track, PlacedOnTracks& on) {
    on.ranges.assign(tracks.size(), {});
    on.positions.assign(tracks.size(), {});
    on.home.assign(placed.size(), std::nullopt);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const ClipRef& r = placed[k];
        if ((r.kind == kAudio) != (kind == kAudio)) continue;
        const auto track = find_track(tracks, r.track);
        if (!track) return false;
        on.home[k] = *track;
        if (const auto i = slots.find(*track, r.clip)) {
            const auto& c = slots.at(*track, *i);
            on.ranges[*track].emplace_back(c.start, c.start + c.length);
            on.positions[*track].push_back(*i);
        }
    }
    return true;
}

// Whether the placed clips surely cut nothing on the tracks of one kind, read before the gaps are
// closed. On an indexed track the exempt clips are the placed clips found there by their ids (a
// placed clip's own track already looked it up); on another track each clip's id is looked for
// among the exempt ones.
template <class Track>
bool cut_nothing(ClipSlots<Track>& slots, const std::vector<Track>& tracks, const PlacedOnTracks& on,
                 const std::vector<ClipRef>& placed, std::optional<std::unordered_set<std::string>>& exempt) {
    for (std::size_t t = 0; t < on.ranges.size(); ++t) {
        if (on.ranges[t].empty()) continue;
        std::optional<bool> cut;
        if (slots.indexed(t)) {
            std::vector<char> skip = slots.gaps(t);
            for (const std::size_t i : on.positions[t]) skip[i] = 1;
            for (std::size_t k = 0; k < placed.size(); ++k)
                if (on.home[k] != t)
                    if (const auto i = slots.find(t, placed[k].clip)) skip[*i] = 1;
            cut = any_cut(slots, t, on.ranges[t], [&](std::size_t i) { return skip[i] != 0; });
        } else {
            if (!exempt) exempt = exempt_ids(placed);
            const auto& clips = tracks[t].clips;
            cut = any_cut(slots, t, on.ranges[t], [&](std::size_t i) { return exempt->count(clips[i].id) != 0; });
        }
        if (!cut || *cut) return false;
    }
    return true;
}

// Whether the placed clips surely cut nothing at all; then the cuts would only sort the tracks,
// which the batch does next anyway. False also when that cannot be told without them.
bool placed_cut_nothing(Batch& b, const std::vector<ClipRef>& placed,
                        std::optional<std::unordered_set<std::string>>& exempt) {
    PlacedOnTracks audio;
    PlacedOnTracks midi;
    return gather_placed(b.audio, b.a.audio_tracks, placed, kAudio, find_audio_track, audio) &&
           gather_placed(b.midi, b.a.midi_tracks, placed, kMidi, find_midi_track, midi) &&
           cut_nothing(b.audio, b.a.audio_tracks, audio, placed, exempt) &&
           cut_nothing(b.midi, b.a.midi_tracks, midi, placed, exempt);
}

// Every placed clip cuts what it covers on its track, the placed clips exempt, on tracks whose
// gaps are closed.
base::Result<void> place_clips(Batch& b, const std::vector<ClipRef>& placed,
                               std::optional<std::unordered_set<std::string>>& exempt) {
    if (!exempt) exempt = exempt_ids(placed);
    for (const ClipRef& r : placed) {
        if (r.kind == kAudio) {
            ORTLE_TAKE(track, find_audio_track(b.a.audio_tracks, r.track));
            AudioTrack& t = b.a.audio_tracks[track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_audio_range(t, start, end, *exempt, b.audio_ids());
            b.audio_touched[track] = true;
        } else {
            ORTLE_TAKE(track, find_midi_track(b.a.midi_tracks, r.track));
            MidiTrack& t = b.a.midi_tracks[track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_midi_range(t, start, end, *exempt, b.midi_ids());
            b.midi_touched[track] = true;
        }
    }
    return {};
}

// Sorts the clips by start, stably, in the total order of floats. The clips the operations put
// at the end mostly follow a sorted run: sorting them alone and merging them into the run (the
// run first among equal starts) gives the order that a stable sort of the whole list gives.
template <class Clip>
void sort_if_needed(std::vector<Clip>& clips) {
    const auto before = [](const Clip& x, const Clip& y) { return clip_before(x, y); };
    const auto run_end = std::is_sorted_until(clips.begin(), clips.end(), before);
    if (run_end == clips.end()) return;
    std::stable_sort(run_end, clips.end(), before);
    std::inplace_merge(clips.begin(), run_end, clips.end(), before);
}

// The clip check of the touched tracks only: a track the batch left alone does not refuse it.
base::Result<void> check_touched(Batch& b) {
    Arrangement alone;
    std::vector<std::size_t> audio;
    std::vector<std::size_t> midi;
    for (std::size_t i = 0; i < b.audio_touched.size(); ++i)
        if (b.audio_touched[i]) audio.push_back(i);
    for (std::size_t i = 0; i < b.midi_touched.size(); ++i)
        if (b.midi_touched[i]) midi.push_back(i);
    // The tracks are moved out for the check and back after it.
    for (const std::size_t i : audio) alone.audio_tracks.push_back(std::move(b.a.audio_tracks[i]));
    for (const std::size_t i : midi) alone.midi_tracks.push_back(std::move(b.a.midi_tracks[i]));
    const std::vector<std::string> problems = check_clips(alone);
    for (std::size_t k = 0; k < audio.size(); ++k) b.a.audio_tracks[audio[k]] = std::move(alone.audio_tracks[k]);
    for (std::size_t k = 0; k < midi.size(); ++k) b.a.midi_tracks[midi[k]] = std::move(alone.midi_tracks[k]);
    if (problems.empty()) return {};
    const auto any = [&](std::string_view word) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(word) != std::string::npos; });
    };
    if (any("overlap")) return base::fail("Those clips would land on each other.");
    if (any("outside take")) return base::fail("An audio clip can't reach past the end of its recording.");
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : " ") + p;
    return base::fail(std::move(text));
}

// Whether a track of the kind with that id holds a clip with that id; the clips of a track that
// is not indexed are gathered once in a set.
template <class Track, class FindTrack>
bool holds(ClipSlots<Track>* slots, const std::vector<Track>& tracks, FindTrack find_track,
           std::vector<std::optional<std::unordered_set<std::string_view>>>& sets, const ClipRef& r) {
    const auto track = find_track(tracks, r.track);
    if (!track) return false;
    if (slots && slots->indexed(*track)) return slots->find(*track, r.clip).has_value();
    auto& ids = sets[*track];
    if (!ids) {
        ids.emplace();
        ids->reserve(tracks[*track].clips.size());
        for (std::size_t i = 0; i < tracks[*track].clips.size(); ++i)
            if (!slots || slots->live(*track, i)) ids->insert(tracks[*track].clips[i].id);
    }
    return ids->count(r.clip) != 0;
}

// Drops the references to clips that are gone: through the indexes while the operations' gaps are
// still open, else (`with_slots` off) from each track's ids gathered once.
void drop_gone_refs(Batch& b, std::vector<ClipRef>& refs, bool with_slots) {
    std::vector<std::optional<std::unordered_set<std::string_view>>> audio(b.a.audio_tracks.size());
    std::vector<std::optional<std::unordered_set<std::string_view>>> midi(b.a.midi_tracks.size());
    ClipSlots<AudioTrack>* audio_slots = with_slots ? &b.audio : nullptr;
    ClipSlots<MidiTrack>* midi_slots = with_slots ? &b.midi : nullptr;
    std::erase_if(refs, [&](const ClipRef& r) {
        if (r.kind == kAudio) return !holds(audio_slots, b.a.audio_tracks, find_audio_track, audio, r);
        return !holds(midi_slots, b.a.midi_tracks, find_midi_track, midi, r);
    });
}

}  // namespace

bool clip_ref_exists(const Arrangement& arrangement, const ClipRef& ref) {
    if (ref.kind == kAudio) {
        const auto track = find_audio_track(arrangement.audio_tracks, ref.track);
        return track && clip_index(arrangement.audio_tracks[*track].clips, ref.clip).has_value();
    }
    const auto track = find_midi_track(arrangement.midi_tracks, ref.track);
    return track && clip_index(arrangement.midi_tracks[*track].clips, ref.clip).has_value();
}

base::Result<std::vector<ClipRef>> apply_clip_ops(Arrangement& arrangement, const std::vector<ClipOp>& ops) {
    Batch b(arrangement, ops.size());
    for (const ClipOp& op : ops) {
        auto done = std::visit([&](const auto& o) { return run(b, o); }, op);
        if (!done) {
            b.audio.settle_all();
            b.midi.settle_all();
            return base::fail(std::move(done).error());
        }
    }
    std::vector<ClipRef> placed = b.refs.take_placed();
    std::vector<ClipRef> answer = b.refs.take_answer();
    std::optional<std::unordered_set<std::string>> exempt;
    if (placed_cut_nothing(b, placed, exempt)) {
        // The clips stay those the operations left: the answer is looked up while the indexes
        // hold, and each track is sorted as its gaps are closed.
        drop_gone_refs(b, answer, true);
        for (std::size_t t = 0; t < arrangement.audio_tracks.size(); ++t)
            b.audio.settle_sorted(t);
        for (std::size_t t = 0; t < arrangement.midi_tracks.size(); ++t) b.midi.settle_sorted(t);
        ORTLE_TRY(check_touched(b));
        return answer;
    }
    b.audio.settle_all();
    b.midi.settle_all();
    ORTLE_TRY(place_clips(b, placed, exempt));
    for (AudioTrack& t : arrangement.audio_tracks) sort_if_needed(t.clips);
    for (MidiTrack& t : arrangement.midi_tracks) sort_if_needed(t.clips);
    ORTLE_TRY(check_touched(b));
    drop_gone_refs(b, answer, false);
    return answer;
}

}  // namespace ortle::project
