// Any bytes read as the clip-launcher session, its slot clips and contents, a MIDI track or a
// groove source end in a record or a sentence (the session and a shared op also from the parsed
// value, in the object or the array form); a record read back from its own compact, pretty
// and value forms writes the same text again. A session read from the bytes is then put
// through the scene list and a clip put into a slot, and a MIDI track through its playback
// form, which must stay bounded whatever rows, lengths and notes the bytes name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ortle/core/shared/op_json.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/groove/groove.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/session_payloads.hpp"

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
