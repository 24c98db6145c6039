// Any bytes read as the clip-launcher session, its slot clips and contents, a MIDI track or a
// groove source end in a record or a sentence (the session and a shared op also from the parsed
// value, in the object or the array form); a record read back from its own compact, pretty
// and value forms writes the same text again. A session read from the bytes is then put
// through the scene list and a clip put into a slot, and a MIDI track through its playback
// form, which must stay bounded whatever rows, lengths and notes the bytes name. The session
// also takes the slot commands' edits (add, move, patch, section patch, duplicate) with the
// arguments its own members and the keys "clip" and "patch" name: no row at or past the cap is
// ever filled, and the changed session still reads back from its compact form. The session
// view of the edited project writes the same text cell by cell as through the view.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/session/session_view.hpp"
#include "ortle/core/shared/op_json.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/groove/groove.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/session_payloads.hpp"
#include "ortle/project/session/slot_edits.hpp"

#include "json_round_trip.hpp"

namespace {

using namespace ortle;

using fuzz::read_round_trip;

// Payloads are read from parsed values only.
template <class T>
void check_payload(const base::Result<json::Value>& value) {
    if (!value) return;
    auto r = json::read_value<T>(*value);
    if (!r && r.error().empty()) std::abort();
}

// A rig catalogue of one rig, "Clean", matched exactly.
std::optional<project::FoundRig> one_rig(std::string_view name) {
    if (name != "Clean") return std::nullopt;
    return project::FoundRig{"Clean", {}};
}

std::size_t clips_past_cap(const project::Session& session) {
    std::size_t n = 0;
    for (const project::TrackSlots& t : session.tracks)
        for (const project::SlotClip& c : t.clips) n += c.row >= project::max_scene_rows ? 1 : 0;
    return n;
}

// Runs the slot edits on a copy of `session` in a small project (tab tracks t-1 and t-2, MIDI
// track m-1, audio track a-1 with take-1, sections at 0, 16 and 48 of 64 spaces), with tracks and
// rows taken from the session and the input and patch the value names. A refused edit must
// leave the arrangement as it was.
void run_slot_edits(const project::Session& session, const base::Result<json::Value>& value) {
    project::Arrangement w;
    w.session = session;
    w.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Chorus", 48, {}, {}}};
    project::MidiTrack m;
    m.id = "m-1";
    w.midi_tracks = {m};
    project::AudioTrack a;
    a.id = "a-1";
    a.takes.push_back(project::Take{.id = "take-1"});
    w.audio_tracks = {a};
    const std::vector<std::string> tabs = {"t-1", "t-2"};
    constexpr std::uint32_t song = 64;

    std::optional<project::SlotClipInput> input;
    std::optional<project::SlotClipPatch> patch;
    if (value && value->is_object()) {
        if (const json::Value* v = value->get("clip"))
            if (auto r = json::read_value<project::SlotClipInput>(*v)) input = std::move(*r);
        if (const json::Value* v = value->get("patch"))
            if (auto r = json::read_value<project::SlotClipPatch>(*v)) patch = std::move(*r);
    }
    std::vector<std::pair<std::string, std::uint32_t>> slots = {{"t-1", 0}, {"m-1", 0}};
    for (std::size_t i = 0; i < session.tracks.size() && i < 4; ++i) {
        const project::TrackSlots& t = session.tracks[i];
        slots.emplace_back(t.track, t.clips.empty() ? 1u : t.clips.back().row);
    }
    for (const project::SceneSettings& s : session.scenes) slots.emplace_back("t-2", s.row);

    const auto guarded = [&](auto&& edit) {
        const project::Arrangement before = w;
        if (!edit()) {
            if (!(w == before)) std::abort();
        }
        // No edit fills a row past the cap (a session read from bytes may hold some already).
        if (clips_past_cap(w.session) > clips_past_cap(before.session)) std::abort();
        if (!json::read_text<project::Session>(json::write_compact(w.session))) std::abort();
    };
    for (std::size_t i = 0; i < slots.size() && i < 8; ++i) {
        const std::string track = slots[i].first;
        const std::uint32_t row = slots[i].second;
        const std::string to_track = slots[(i + 1) % slots.size()].first;
        const std::uint32_t to_row = slots[(i + 1) % slots.size()].second;
        if (input) guarded([&] { return project::add_session_clip(w, tabs, track, row, *input).has_value(); });
        guarded([&] { return project::move_session_clip(w, tabs, track, row, to_track, to_row).has_value(); });
        if (patch)
            guarded([&] {
                return project::update_session_clip(w, tabs, track, row, *patch, song, one_rig).has_value();
            });
        guarded([&] {
            auto copied = project::duplicate_session_clip(w, tabs, track, row, song);
            if (copied && *copied >= project::max_scene_rows) std::abort();
            return copied.has_value();
        });
    }
    if (patch) guarded([&] { return project::apply_section_slot_patch(w, "t-1", 1, *patch, song, one_rig).has_value(); });

    // The session view's answer, written cell by cell, is the view's own compact text.
    project::Project p;
    p.arrangement = w;
    for (const std::string& id : tabs) p.tracks.push_back(project::TrackSetup{.id = id});
    p.tracks[0].name = "Lead";
    if (desktop::session_json(p, song) != json::write_compact(desktop::session_payload(p, song))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto session = read_round_trip<project::Session>(text)) {
        const auto rows = project::scene_list(*session, {}, 0);
        if (rows.size() > project::max_scene_rows) std::abort();
        project::SlotClip clip;
        clip.length = 4;
        clip.content = project::MidiContent{};
        const std::string track = session->tracks.empty() ? std::string("m-1") : session->tracks.front().track;
        auto id = project::set_slot_clip(*session, track, 0, clip);
        if (id && project::session_slot(*session, track, 0)->id != *id) std::abort();
        run_slot_edits(*session, json::parse_text(text));
    }
    (void)read_round_trip<project::SlotClip>(text);
    (void)read_round_trip<project::SlotContent>(text);
    (void)read_round_trip<project::GrooveSource>(text);
    if (auto track = read_round_trip<project::MidiTrack>(text)) {
        const auto played = project::midi_track_playback(*track, 0);
        for (const project::TimedNote& n : played.notes)
            if (n.key > 127) std::abort();
    }
    const auto value = json::parse_text(text);
    check_payload<project::MidiTrackPatch>(value);
    check_payload<project::SlotClipInput>(value);
    check_payload<project::SlotClipPatch>(value);
    check_payload<project::SceneInput>(value);
    (void)fuzz::read_value_round_trip<project::Session>(value);
    (void)fuzz::read_value_round_trip<core::shared::Op>(value);
    return 0;
}
