// The GYRE preset document reader: any text (as a ".gyre" file holds it) is parsed and read.
// Samples are looked up by name only inside the plug-in's data folder under a scratch home.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.hpp"
#include "gyre_document.hpp"
#include "gyre_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool home = [] {
        char folder[] = "/tmp/gyre_document_fuzz_XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        ::setenv("HOME", folder, 1);
        ::setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
        return true;
    }();
    (void)home;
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
