// Any bytes read as a batch of clip operations (the `ops` argument of clip_ops, from a value tree
// as command arguments are) and applied to a copy of a small arrangement end in a sentence or
// in a sound arrangement: a refusal leaves the arrangement as it was; a success leaves every
// track passing the clip check, no clip id twice and every answered clip present.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/json/json.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_ops.hpp"

namespace {

namespace json = ortle::json;
namespace project = ortle::project;
using ortle::fuzz::check;

project::AudioClip clip(std::string id, std::string take, double start, double offset, double length) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take);
    c.start = start;
    c.offset = offset;
    c.length = length;
    c.fade_in = c.fade_out = 0.01;
    return c;
}

project::Arrangement small_arrangement() {
    project::Arrangement a;
    for (int i = 1; i <= 2; ++i) {
        project::AudioTrack t;
        t.id = "a-" + std::to_string(i);
        project::Take take;
        take.id = "take-" + std::to_string(i);
        take.file = take.id + ".wav";
        take.length = 30;
        take.sample_rate = 48000;
        t.takes = {take};
        a.audio_tracks.push_back(t);
    }
    a.audio_tracks[0].clips = {clip("clip-1", "take-1", 0, 0, 4), clip("clip-2", "take-1", 6, 6, 4)};
    a.audio_tracks[1].clips = {clip("clip-3", "take-2", 1, 2, 3)};
    a.audio_tracks[1].clips.back().reversed = true;
    for (int i = 1; i <= 2; ++i) {
        project::MidiTrack m;
        m.id = "m-" + std::to_string(i);
        a.midi_tracks.push_back(m);
    }
    project::MidiClip mc;
    mc.id = "mc-1";
    mc.length = 8;
    mc.notes = {{1, 2, 60, 90}, {6, 4, 62, 90}};
    mc.cc = {{3, 7, 100}};
    project::MidiClip mc2 = mc;
    mc2.id = "mc-2";
    mc2.start = 10;
    a.midi_tracks[0].clips = {mc, mc2};
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse_text(text);
    if (!value) return 0;
    auto ops = json::read_value<std::vector<project::ClipOp>>(*value);
    if (!ops) {
        check(!ops.error().empty());
        return 0;
    }
    static const project::Arrangement pristine = small_arrangement();
    const project::Arrangement original = pristine;
    project::Arrangement working = original;
    auto refs = project::apply_clip_ops(working, *ops);
    if (!refs) {
        check(!refs.error().empty());
        check(original == pristine);
        return 0;
    }
    check(project::check_clips(working).empty());
    std::set<std::string> ids;
    for (const auto& t : working.audio_tracks)
        for (const auto& c : t.clips) check(ids.insert(c.id).second);
    for (const auto& t : working.midi_tracks)
        for (const auto& c : t.clips) check(ids.insert(c.id).second);
    for (const project::ClipRef& r : *refs) check(project::clip_ref_exists(working, r));
    return 0;
}
