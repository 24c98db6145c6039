// The GYRE settings reader on JSON text: any text is parsed (behind the guard) and read; the
// document of a read record reads back to the same document. The guard answers as the
// framework's parser does wherever it lets that parser run.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "gyre_settings.hpp"
#include "json_guard.hpp"
#include "json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Settings text reaches the reader as text of a parsed document: valid UTF-8.
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (!juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size))) return 0;
    const juce::String text = juce::String::fromUTF8(bytes, static_cast<int>(size));
    const fernhollow::JsonTextCheck verdict = fernhollow::checkJsonText(text);
    if (verdict != fernhollow::JsonTextCheck::refused) {
        juce::var parsed;
        ortle::fuzz::check(juce::JSON::parse(text, parsed).wasOk() == (verdict == fernhollow::JsonTextCheck::parses));
    }
    juce::var document;
    if (!fernhollow::parseJsonText(text, document)) return 0;
    fernhollow::GyreSettings settings;
    juce::String error;
    if (!fernhollow::readGyreSettings(document, settings, error)) {
        ortle::fuzz::check(error == "not an GYRE preset");
        return 0;
    }
    // The written document is stable: reading it back and writing again gives the same text (a
    // free slot's leftovers are not written, so records may differ there).
    const juce::String written = fernhollow::toJson(fernhollow::writeGyreSettings(settings));
    fernhollow::GyreSettings again;
    ortle::fuzz::check(fernhollow::readGyreSettings(fernhollow::writeGyreSettings(settings), again, error));
    ortle::fuzz::check(fernhollow::toJson(fernhollow::writeGyreSettings(again)) == written);
    fernhollow::readLayerSource(document, settings.source[0]);
    fernhollow::readLayerImpulse(document, settings.impulse[0]);
    return 0;
}
