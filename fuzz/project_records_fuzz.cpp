// Any bytes read as each family of project records end in a record or a sentence; a record
// read back from its own pretty, compact and value forms writes the same text again.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/tracks/track_setup.hpp"

#include "json_round_trip.hpp"

using namespace ortle;

namespace {

template <class T>
void check(std::string_view text) {
    (void)fuzz::read_round_trip<T>(text);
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
