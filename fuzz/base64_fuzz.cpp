// Any text through the state encoding: decoding gives bytes or "Bad state encoding.", and bytes
// encoded and decoded again come back the same.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "plugin/state_encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = base64_decode(text);
    if (!decoded) {
        ortle::fuzz::check(decoded.error() == "Bad state encoding.");
    } else {
        ortle::fuzz::check(decoded->size() <= size);
        auto again = base64_decode(base64_encode(*decoded));
        ortle::fuzz::check(again && *again == *decoded);
    }
    const std::string encoded = base64_encode(std::span(data, size));
    auto back = base64_decode(encoded);
    ortle::fuzz::check(back && back->size() == size && std::equal(back->begin(), back->end(), data));
    return 0;
}
