// Any bytes read as each family of project records end in a record or a sentence, from the text
// and from its parsed value, in the object or the array form; a record read back from its own
// pretty, compact and value forms writes the same text again.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ortle/project/arrangement/arrangement.hpp"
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
    check<project::AudioTrack>(text);
    check<project::Take>(text);
    const auto value = json::parse_text(text);
    (void)fuzz::read_value_round_trip<project::Arrangement>(value);
    (void)fuzz::read_value_round_trip<project::AudioTrack>(value);
    (void)fuzz::read_value_round_trip<project::Take>(value);
    (void)fuzz::read_value_round_trip<project::Bus>(value);
    (void)fuzz::read_value_round_trip<project::TrackSetup>(value);
    return 0;
}
