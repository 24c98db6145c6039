// Any bytes given to the exercise-list reader or to the command payload readers end in a
// value or a sentence: the exercise list (with a song built from each small exercise), the
// track, clip, bus, routing-cell, mix, set-up and MIDI clip patches, the practice, section,
// lesson and rhythm payloads, the automation holds and range edits, the note tools, the share
// details and the curve parameters, read from a value tree as command
// arguments are, and from text and buffered content.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ortle/json/json.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"
#include "ortle/project/payloads/curve_params.hpp"
#include "ortle/project/payloads/note_tool.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/sharing/share_info.hpp"
#include "ortle/project/training/exercises.hpp"

namespace {

namespace json = ortle::json;
namespace project = ortle::project;

template <class T>
void payload(std::string_view text, const json::Value* tree) {
    if (tree) {
        auto v = json::read_value<T>(*tree);
        if (!v && v.error().empty()) std::abort();
    }
    auto t = json::read_text<T>(text);
    if (!t && t.error().empty()) std::abort();
    auto b = json::read_buffered_text<T>(text);
    if (!b && b.error().empty()) std::abort();
}

void exercises(const std::uint8_t* data, std::size_t size) {
    auto list = project::load_exercises(std::span<const std::uint8_t>(data, size));
    if (!list) {
        if (list.error().empty()) std::abort();
        return;
    }
    for (const project::Exercise& e : *list) {
        if (e.id.empty()) std::abort();
        // Small exercises only, so that each input stays quick; the bound itself is tested.
        if (project::exercise_bar_count(e) > 64 || e.notes.size() + e.volume.size() > 256) continue;
        auto song = project::exercise_to_song(e);
        if (!song && song.error().empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    exercises(data, size);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = json::parse_text(text);
    const json::Value* tree = parsed ? &*parsed : nullptr;
    if (tree) {
        auto params = project::read_curve_params(*tree);
        if (!params && params.error().empty()) std::abort();
    }
    payload<project::AudioTrackPatch>(text, tree);
    payload<project::ClipPatch>(text, tree);
    payload<project::BusPatch>(text, tree);
    payload<project::CellPatch>(text, tree);
    payload<project::MixChange>(text, tree);
    payload<project::TrackSetupPatch>(text, tree);
    payload<project::MidiClipPatch>(text, tree);
    payload<project::MixArgs>(text, tree);
    payload<project::SettingsPatch>(text, tree);
    payload<std::vector<project::SectionIn>>(text, tree);
    payload<std::vector<project::LessonIn>>(text, tree);
    payload<std::vector<project::PolyrhythmPart>>(text, tree);
    payload<std::vector<project::PolymeterMeter>>(text, tree);
    payload<std::vector<project::NotePlace>>(text, tree);
    payload<std::vector<project::HoldSpec>>(text, tree);
    payload<std::vector<project::RangeEdit>>(text, tree);
    payload<project::NoteTool>(text, tree);
    payload<project::ShareInfo>(text, tree);
    return 0;
}
