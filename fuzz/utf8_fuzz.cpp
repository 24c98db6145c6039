// Lossy decoding must always give valid UTF-8 that validates, and keep valid input as it is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ortle/base/debug.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ortle::base::decode_utf8_lossy(bytes);
    if (!ortle::base::is_valid_utf8(text)) std::abort();
    if (ortle::base::is_valid_utf8(bytes) && text != bytes) std::abort();
    const auto trimmed = ortle::base::trim_white_space(text);
    if (!ortle::base::is_valid_utf8(trimmed)) std::abort();
    if (ortle::base::count_scalars(ortle::base::truncate_scalars(text, size / 2)) > size / 2) std::abort();
    (void)ortle::base::debug_str(bytes);
    return 0;
}
