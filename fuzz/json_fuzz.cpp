// Any bytes given to the JSON text reader end in a value or a sentence, and a value read
// back from its own compact and pretty text is the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ortle/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = ortle::json::parse_text(text);
    if (!v) {
        if (v.error().empty()) std::abort();
        (void)ortle::json::parse_buffered_text(text);
        return 0;
    }
    auto again = ortle::json::parse_text(ortle::json::write_compact(*v));
    if (!again || !(*again == *v)) std::abort();
    auto pretty = ortle::json::parse_text(ortle::json::write_pretty(*v));
    if (!pretty || !(*pretty == *v)) std::abort();
    auto buffered = ortle::json::parse_buffered_text(text);
    if (!buffered || !(buffered->to_value() == *v)) std::abort();
    return 0;
}
