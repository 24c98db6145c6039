// Any bytes give a score text or a sentence, within the container's size limits.
#include <cstdint>
#include <span>

#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gpx.hpp"

#include "fuzz_check.hpp"

using ortle::fuzz::check;

// Tries three entry points on the same bytes independently, so a refusal by one doesn't keep the
// next from running. Only the last must explain its refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (size >= 8) {
        const auto content = ortle::core::bcfz_decompress(bytes);
        if (content) {
            // Bytes 4 to 7, lowest first: 0, 1, 0, 0 declare 256, which the content may fall short
            // of but not exceed.
            const std::uint32_t declared = std::uint32_t{data[4]} | (std::uint32_t{data[5]} << 8) |
                                           (std::uint32_t{data[6]} << 16) | (std::uint32_t{data[7]} << 24);
            check(content->size() <= declared && declared <= ortle::core::kGpxMaxUnpackedSize);
        }
    }

    const auto file = ortle::core::bcfs_read_file(bytes, "score.gpif");
    // Success can still mean that no such file was found, hence the second test.
    if (file && file->has_value()) check((*file)->size() <= ortle::core::kGpxMaxUnpackedSize);

    const auto text = ortle::core::unpack_gpx(bytes);
    if (text) {
        check(ortle::base::is_valid_utf8(*text));
        check(text->size() <= ortle::core::kGpxMaxUnpackedSize);
    } else {
        check(!text.error().empty());
    }
    return 0;
}
