// Lossy decoding must always give valid UTF-8 that validates, and keep valid input as it is; a cut
// by bytes is a start of the input within the limit (of valid input: its whole characters, as
// many as fit); the UTF-16 form reads back as the lossy UTF-8 form.
#include <cstdint>
#include <cstdlib>
#include <string>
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
    const std::string_view cut = ortle::base::truncate_utf8_bytes(bytes, size / 2);
    if (cut.size() > size / 2 || bytes.substr(0, cut.size()) != cut) std::abort();
    if (ortle::base::is_valid_utf8(bytes)) {
        // Whole characters only, and as many as fit.
        if (!ortle::base::is_valid_utf8(cut)) std::abort();
        if (cut.size() < size && cut.size() + ortle::base::decode_utf8_at(bytes, cut.size())->length <= size / 2) std::abort();
    }
    std::string le;
    for (const char16_t unit : ortle::base::encode_utf16_lossy(bytes)) {
        le.push_back(static_cast<char>(unit & 0xFF));
        le.push_back(static_cast<char>(unit >> 8));
    }
    if (ortle::base::decode_utf16(le, false) != text) std::abort();
    (void)ortle::base::debug_str(bytes);
    return 0;
}
