// Any bytes read as each family of project records end in a record or a sentence; a record
// read back from its own pretty, compact and value forms writes the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace {

using namespace ortle;

template <class T>
void check(std::string_view text) {
    auto r = json::read_text<T>(text);
    if (!r) {
        if (r.error().empty()) std::abort();
        return;
    }
    const std::string compact = json::write_compact(*r);
    auto again = json::read_text<T>(compact);
    if (!again || json::write_compact(*again) != compact) std::abort();
    auto pretty = json::read_text<T>(json::write_pretty(*r));
    if (!pretty || json::write_compact(*pretty) != compact) std::abort();
    auto value = json::read_value<T>(json::to_value(*r));
    if (!value || json::write_compact(*value) != compact) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check<project::TrackSetup>(text);
    check<project::SoundSource>(text);
    check<project::EffectSpec>(text);
    check<project::Bus>(text);
    check<project::MasterBus>(text);
    check<project::TrackGroup>(text);
    check<project::GroupPatch>(text);
    check<std::vector<project::AudioAutomationPoint>>(text);
    check<std::vector<project::MidiNote>>(text);
    check<std::vector<project::MidiCc>>(text);
    return 0;
}
