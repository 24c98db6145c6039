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
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/midi/midi_join.hpp"

namespace ortle::project {

namespace {

// Audio splits keep this much room on both sides of the cut; MIDI splits the clip tolerance.
constexpr double kAudioSplitRoom = 0.0001;

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kMidi = "midi";

struct TakeCopy {
    std::string take;
    std::size_t target = 0;
    std::string new_take;
};

// The state of one batch: the ids in use (only ever growing), the placed and answer lists, the
// takes copied to other tracks, and the tracks whose clips the batch touched.
struct Batch {
    Arrangement& a;
    std::vector<std::string> audio_ids = audio_clip_ids(a.audio_tracks);
    std::vector<std::string> midi_ids = midi_clip_ids(a.midi_tracks);
    std::vector<ClipRef> placed;
    std::vector<ClipRef> answer;
    std::vector<TakeCopy> take_copies;
    std::vector<bool> audio_touched = std::vector<bool>(a.audio_tracks.size(), false);
    std::vector<bool> midi_touched = std::vector<bool>(a.midi_tracks.size(), false);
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

base::Result<MidiPlace> find_midi_clip_place(const std::vector<MidiTrack>& tracks, const std::string& id) {
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (std::size_t c = 0; c < tracks[t].clips.size(); ++c)
            if (tracks[t].clips[c].id == id) return MidiPlace{t, c};
    return base::fail(base::fill("No MIDI clip {}.", id));
}

// Equal ids; numbered ids mostly differ in their last digit, which is looked at first.
bool same_id(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

template <class Clip>
std::optional<std::size_t> clip_index(const std::vector<Clip>& clips, const std::string& id) {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (same_id(clips[i].id, id)) return i;
    return std::nullopt;
}

base::Result<void> no_clip(const std::string& id) { return base::fail(base::fill("No clip {}.", id)); }

void drop_refs(std::vector<ClipRef>& refs, const std::string& clip) {
    std::erase_if(refs, [&](const ClipRef& r) { return same_id(r.clip, clip); });
}

// The placed clip replaces any earlier reference to it, at the end of both lists.
void place(Batch& b, std::string_view kind, const std::string& track, const std::string& clip) {
    drop_refs(b.placed, clip);
    drop_refs(b.answer, clip);
    b.placed.push_back(ClipRef{std::string(kind), track, clip});
    b.answer.push_back(ClipRef{std::string(kind), track, clip});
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
    const auto source = find_audio_track(tracks, op.track);
    if (!source) return base::fail(source.error());
    std::size_t target = *source;
    if (op.to_track) {
        const auto found = find_audio_track(tracks, *op.to_track);
        if (!found) return base::fail(found.error());
        target = *found;
    }
    const auto index = clip_index(tracks[*source].clips, op.clip);
    if (!index) return no_clip(op.clip);
    AudioClip clip = tracks[*source].clips[*index];

    const auto start = new_start(op.start);
    if (!start) return base::fail(start.error());
    if (*start) {
        if (!op.keep_music) {
            clip.start = **start;
        } else {
            const double shift = clip.start - **start;
            clip.start = **start;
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

    auto take = take_on_target(b, *source, target, clip.take);
    if (!take) return base::fail(take.error());
    clip.take = std::move(*take);

    if (op.copy) {
        clip.id = next_audio_clip_id(b.audio_ids);
    } else {
        tracks[*source].clips.erase(tracks[*source].clips.begin() + static_cast<std::ptrdiff_t>(*index));
        b.audio_touched[*source] = true;
    }
    b.audio_touched[target] = true;
    const std::string id = clip.id;
    tracks[target].clips.push_back(std::move(clip));
    place(b, kAudio, tracks[target].id, id);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::Midi& op) {
    auto& tracks = b.a.midi_tracks;
    const auto at = find_midi_clip_place(tracks, op.clip);
    if (!at) return base::fail(at.error());
    std::size_t target = at->track;
    if (op.to_track) {
        const auto found = find_midi_track(tracks, *op.to_track);
        if (!found) return base::fail(found.error());
        target = *found;
    }
    MidiClip clip = tracks[at->track].clips[at->clip];

    const auto start = new_start(op.start);
    if (!start) return base::fail(start.error());
    if (*start) {
        if (!op.keep_music) {
            clip.start = **start;
        } else {
            const double shift = clip.start - **start;
            clip.start = **start;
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
        clip.id = next_midi_clip_id(b.midi_ids);
    } else {
        tracks[at->track].clips.erase(tracks[at->track].clips.begin() + static_cast<std::ptrdiff_t>(at->clip));
        b.midi_touched[at->track] = true;
    }
    b.midi_touched[target] = true;
    const std::string id = clip.id;
    tracks[target].clips.push_back(std::move(clip));
    place(b, kMidi, tracks[target].id, id);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    AudioTrack& t = b.a.audio_tracks[*track];
    const auto index = clip_index(t.clips, op.clip);
    if (!index) return no_clip(op.clip);
    const AudioClip whole = t.clips[*index];
    const double d = op.at - whole.start;
    if (!(d > kAudioSplitRoom && d < whole.length - kAudioSplitRoom)) return {};
    std::string id = next_audio_clip_id(b.audio_ids);
    t.clips[*index] = audio_clip_piece(whole, 0.0, d, whole.id);
    t.clips.push_back(audio_clip_piece(whole, d, whole.length, id));
    b.audio_touched[*track] = true;
    b.answer.push_back(ClipRef{std::string(kAudio), op.track, whole.id});
    b.answer.push_back(ClipRef{std::string(kAudio), op.track, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::SplitMidi& op) {
    const auto at = find_midi_clip_place(b.a.midi_tracks, op.clip);
    if (!at) return base::fail(at.error());
    MidiTrack& t = b.a.midi_tracks[at->track];
    const MidiClip whole = t.clips[at->clip];
    const double d = op.at - whole.start;
    if (!(d > kClipEpsilon && d < whole.length - kClipEpsilon)) return {};
    std::string id = next_midi_clip_id(b.midi_ids);
    MidiClip before = midi_clip_piece(whole, 0.0, d, whole.id);
    for (MidiNote& n : before.notes) n.length = std::min(n.length, d - n.at);
    t.clips[at->clip] = std::move(before);
    t.clips.push_back(midi_clip_piece(whole, d, whole.length, id));
    b.midi_touched[at->track] = true;
    b.answer.push_back(ClipRef{std::string(kMidi), t.id, whole.id});
    b.answer.push_back(ClipRef{std::string(kMidi), t.id, std::move(id)});
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    if (std::erase_if(b.a.audio_tracks[*track].clips, [&](const AudioClip& c) { return c.id == op.clip; }) == 0)
        return no_clip(op.clip);
    b.audio_touched[*track] = true;
    drop_refs(b.placed, op.clip);
    drop_refs(b.answer, op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::DeleteMidi& op) {
    const auto at = find_midi_clip_place(b.a.midi_tracks, op.clip);
    if (!at) return base::fail(at.error());
    auto& clips = b.a.midi_tracks[at->track].clips;
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at->clip));
    b.midi_touched[at->track] = true;
    drop_refs(b.placed, op.clip);
    drop_refs(b.answer, op.clip);
    return {};
}

base::Result<void> run(Batch& b, const clip_op::JoinMidi& op) {
    auto joined = join_midi_clip_list(b.a, op.clips);
    if (!joined) return base::fail(joined.error());
    const auto at = find_midi_clip_place(b.a.midi_tracks, *joined);
    if (!at) return base::fail(at.error());
    b.midi_touched[at->track] = true;
    b.answer.push_back(ClipRef{std::string(kMidi), b.a.midi_tracks[at->track].id, std::move(*joined)});
    return {};
}

const std::unordered_set<std::string> kNoExempt;

base::Result<void> run(Batch& b, const clip_op::ClearAudio& op) {
    const auto track = find_audio_track(b.a.audio_tracks, op.track);
    if (!track) return base::fail(track.error());
    if (op.from < op.to) {
        clear_audio_range(b.a.audio_tracks[*track], op.from, op.to, kNoExempt, b.audio_ids);
        b.audio_touched[*track] = true;
    }
    return {};
}

base::Result<void> run(Batch& b, const clip_op::ClearMidi& op) {
    const auto track = find_midi_track(b.a.midi_tracks, op.track);
    if (!track) return base::fail(track.error());
    if (op.from < op.to) {
        clear_midi_range(b.a.midi_tracks[*track], op.from, op.to, kNoExempt, b.midi_ids);
        b.midi_touched[*track] = true;
    }
    return {};
}

// Whether some clip of `clips` outside `exempt` lies across one of `ranges` (as a range clear
// would cut it); none when a position is NaN and the answer is left to the clears themselves.
template <class Clip>
std::optional<bool> any_cut(const std::vector<Clip>& clips, const std::vector<std::pair<double, double>>& ranges,
                            const std::unordered_set<std::string>& exempt) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(clips.size());
    for (const Clip& c : clips) {
        if (exempt.count(c.id) != 0) continue;
        const double end = c.start + c.length;
        if (std::isnan(c.start) || std::isnan(end)) return std::nullopt;
        spans.emplace_back(c.start, end);
    }
    std::sort(spans.begin(), spans.end());
    // The latest end among the spans up to each one.
    std::vector<double> latest(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
        latest[i] = i == 0 ? spans[i].second : std::max(latest[i - 1], spans[i].second);
    for (const std::pair<double, double>& range : ranges) {
        const double from = range.first;
        const double to = range.second;
        if (std::isnan(from) || std::isnan(to)) return std::nullopt;
        const auto before_end = std::partition_point(spans.begin(), spans.end(), [&](const auto& sp) {
            return sp.first < to - kClipEpsilon;
        });
        const auto n = static_cast<std::size_t>(before_end - spans.begin());
        if (n > 0 && latest[n - 1] > from + kClipEpsilon) return true;
    }
    return false;
}

// Whether the placed clips surely cut nothing at all; then the clears would only sort the
// tracks, which the batch does next anyway. False also when that cannot be told without them.
bool placed_cut_nothing(Batch& b, const std::unordered_set<std::string>& exempt) {
    std::vector<std::vector<std::pair<double, double>>> audio(b.a.audio_tracks.size());
    std::vector<std::vector<std::pair<double, double>>> midi(b.a.midi_tracks.size());
    for (const ClipRef& r : b.placed) {
        if (r.kind == kAudio) {
            const auto track = find_audio_track(b.a.audio_tracks, r.track);
            if (!track) return false;
            const auto& clips = b.a.audio_tracks[*track].clips;
            if (const auto i = clip_index(clips, r.clip)) audio[*track].emplace_back(clips[*i].start, clips[*i].start + clips[*i].length);
        } else {
            const auto track = find_midi_track(b.a.midi_tracks, r.track);
            if (!track) return false;
            const auto& clips = b.a.midi_tracks[*track].clips;
            if (const auto i = clip_index(clips, r.clip)) midi[*track].emplace_back(clips[*i].start, clips[*i].start + clips[*i].length);
        }
    }
    for (std::size_t t = 0; t < audio.size(); ++t) {
        if (audio[t].empty()) continue;
        const auto cut = any_cut(b.a.audio_tracks[t].clips, audio[t], exempt);
        if (!cut || *cut) return false;
    }
    for (std::size_t t = 0; t < midi.size(); ++t) {
        if (midi[t].empty()) continue;
        const auto cut = any_cut(b.a.midi_tracks[t].clips, midi[t], exempt);
        if (!cut || *cut) return false;
    }
    return true;
}

// Every placed clip cuts what it covers on its track, the placed clips exempt.
base::Result<void> place_clips(Batch& b) {
    std::unordered_set<std::string> exempt;
    exempt.reserve(b.placed.size());
    for (const ClipRef& r : b.placed) exempt.insert(r.clip);
    if (placed_cut_nothing(b, exempt)) return {};
    for (const ClipRef& r : b.placed) {
        if (r.kind == kAudio) {
            const auto track = find_audio_track(b.a.audio_tracks, r.track);
            if (!track) return base::fail(track.error());
            AudioTrack& t = b.a.audio_tracks[*track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_audio_range(t, start, end, exempt, b.audio_ids);
            b.audio_touched[*track] = true;
        } else {
            const auto track = find_midi_track(b.a.midi_tracks, r.track);
            if (!track) return base::fail(track.error());
            MidiTrack& t = b.a.midi_tracks[*track];
            const auto index = clip_index(t.clips, r.clip);
            if (!index) continue;
            const double start = t.clips[*index].start;
            const double end = start + t.clips[*index].length;
            clear_midi_range(t, start, end, exempt, b.midi_ids);
            b.midi_touched[*track] = true;
        }
    }
    return {};
}

template <class Clip>
void sort_if_needed(std::vector<Clip>& clips) {
    const auto before = [](const Clip& x, const Clip& y) { return base::total_order_less(x.start, y.start); };
    if (!std::is_sorted(clips.begin(), clips.end(), before)) sort_clips_by_start(clips);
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

// Drops the references to clips that are gone, with the ids of each track gathered once.
void drop_gone_refs(const Arrangement& a, std::vector<ClipRef>& refs) {
    std::vector<std::optional<std::unordered_set<std::string_view>>> audio(a.audio_tracks.size());
    std::vector<std::optional<std::unordered_set<std::string_view>>> midi(a.midi_tracks.size());
    const auto ids_of = [](const auto& clips) {
        std::unordered_set<std::string_view> ids;
        ids.reserve(clips.size());
        for (const auto& c : clips) ids.insert(c.id);
        return ids;
    };
    std::erase_if(refs, [&](const ClipRef& r) {
        if (r.kind == kAudio) {
            const auto track = find_audio_track(a.audio_tracks, r.track);
            if (!track) return true;
            if (!audio[*track]) audio[*track] = ids_of(a.audio_tracks[*track].clips);
            return audio[*track]->count(r.clip) == 0;
        }
        const auto track = find_midi_track(a.midi_tracks, r.track);
        if (!track) return true;
        if (!midi[*track]) midi[*track] = ids_of(a.midi_tracks[*track].clips);
        return midi[*track]->count(r.clip) == 0;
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
    Batch b{arrangement};
    for (const ClipOp& op : ops) {
        auto done = std::visit([&](const auto& o) { return run(b, o); }, op);
        if (!done) return base::fail(std::move(done).error());
    }
    if (auto placed = place_clips(b); !placed) return base::fail(std::move(placed).error());
    for (AudioTrack& t : arrangement.audio_tracks) sort_if_needed(t.clips);
    for (MidiTrack& t : arrangement.midi_tracks) sort_if_needed(t.clips);
    if (auto checked = check_touched(b); !checked) return base::fail(std::move(checked).error());
    drop_gone_refs(arrangement, b.answer);
    return std::move(b.answer);
}

}  // namespace ortle::project
