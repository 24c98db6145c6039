// audio-settings.json is read from the user's data folder, whatever a person or a crash left
// there. Reading never crashes; whatever it accepts is written back into a file that reads back
// as the same settings.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/audio_settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto config = read_audio_settings(std::span<const std::uint8_t>(data, size));
    if (!config) return 0;
    const auto again = read_audio_settings(audio_settings_text(*config));
    ortle::fuzz::check(again.has_value());
    // NaN seconds cannot be in the file (JSON has none), so equality holds.
    ortle::fuzz::check(*again == *config);
    return 0;
}
