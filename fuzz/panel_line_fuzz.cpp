// The editor's reader of the panel helper's lines, on its own: the helper is another process
// running a web page, so each line of the input (a line feed between them) is decoded as its
// bytes arrive and must give nothing or a line of its kind's form: a ready line's window between
// 1 and 2^32 − 1 and a WebKit version of at most 32 characters, a failure's text of at most a
// step, ": " and a detail, and an event's payload exactly {op: text, a: array} (a may be missing).
// Lines with a 0 byte or that are not UTF-8 give nothing. The events' routing through the editor
// is panel_event's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "panel_view.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fernhollow;
    using ortle::fuzz::check;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view bytes = rest.substr(0, end);
        const auto line = decodeHelperBytes(bytes);
        if (line) {
            check(bytes.find('\0') == std::string_view::npos);
            switch (line->kind) {
            case HelperLine::Kind::ready:
                check(line->plug >= 1 && line->plug <= 0xFFFFFFFFull && line->webkit.length() <= 32);
                break;
            case HelperLine::Kind::fail: check(line->text.length() <= 64 + 2 + 512); break;
            case HelperLine::Kind::refused: break;
            case HelperLine::Kind::event: {
                auto* object = line->payload.getDynamicObject();
                check(object != nullptr && line->payload.getProperty("op", {}).isString());
                for (const auto& property : object->getProperties())
                    check(property.name == juce::Identifier("op") || property.name == juce::Identifier("a"));
                check(!object->hasProperty("a") || line->payload.getProperty("a", {}).isArray());
                break;
            }
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}
