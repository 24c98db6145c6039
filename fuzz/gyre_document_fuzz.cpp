// The GYRE preset document reader: any text (as a ".gyre" file holds it) is parsed and read.
// Samples are looked up by name only inside the plug-in's data folder under a scratch home, which
// goes when the run ends.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "gyre_document.hpp"
#include "gyre_settings.hpp"
#include "scratch_home.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ortle::fuzz::scratch_home("gyre_document_fuzz");
    const auto element = fernhollow::parsePresetDocument(data, size);
    if (element == nullptr) return 0;
    fernhollow::GyreSettings settings;
    settings.presetName = "untouched";
    juce::StringArray warnings;
    if (!fernhollow::readPresetDocument(*element, settings, warnings)) {
        ortle::fuzz::check(settings.presetName == "untouched" && warnings.size() == 1);
        return 0;
    }
    const auto written = fernhollow::writePresetDocument(settings);
    ortle::fuzz::check(written != nullptr && written->getTagName() == "GYRE");
    return 0;
}
