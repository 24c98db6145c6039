// The GYRE preset document reader: any text (as a ".gyre" file holds it) is parsed and read.
// Samples are looked up by name only inside the plug-in's data folder under a scratch home, which
// goes when the run ends.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "gyre_document.hpp"
#include "gyre_settings.hpp"
#include "layer_samples.hpp"
#include "preset_store.hpp"
#include "scratch_home.hpp"

namespace {

// Whether an embedded sample's bytes make a compressed stream of more than 2^21 frames: a few
// hundred bytes of FLAC can claim two minutes at the highest rate, which the reader rightly loads
// but which takes minutes under the sanitizers (the sample bytes target leaves them out too, and
// the unit tests load long samples).
bool embedsALongStream(const juce::XmlElement& document) {
    for (const auto* child : document.getChildIterator()) {
        juce::MemoryBlock bytes;
        if (!fernhollow::decodeStrictBase64(child->getStringAttribute("audio"), bytes)) continue;
        juce::String error;
        const auto reader = fernhollow::openSampleBytes(bytes.getData(), bytes.getSize(), "fuzz", error);
        if (reader != nullptr && reader->getFormatName() != "WAV file" &&
            reader->lengthInSamples > (std::int64_t{1} << 21)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ortle::fuzz::scratch_home("gyre_document_fuzz");
    const auto element = fernhollow::parsePresetDocument(data, size);
    if (element == nullptr || embedsALongStream(*element)) return 0;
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
