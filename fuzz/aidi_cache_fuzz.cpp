// What the AI DI render cache reads from disk and from the server: a cache record, the document's
// "versions.json" and the WAV bytes of a reply or a cached file. Reading any of them never
// crashes; an accepted record or versions object is written back into a text that reads as the
// same, and decoded audio is never shorter than its segment.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/aidi/render_cache.hpp"
#include "ortle/aidi/render_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::aidi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto meta = read_cache_meta(text)) {
        const auto again = read_cache_meta(cache_meta_text(*meta));
        ortle::fuzz::check(again.has_value() && *again == *meta);
    }
    const BundleVersions versions = read_bundle_versions(text);
    ortle::fuzz::check(read_bundle_versions(bundle_versions_text(versions)) == versions);
    // The segment length from the first two bytes, so that padding and long replies both occur.
    const std::size_t length = size >= 2 ? (std::size_t{data[0]} | std::size_t{data[1]} << 8) : 0;
    if (const auto samples = decode_server_wav(std::span(data, size), length)) {
        ortle::fuzz::check(samples->size() >= length);
    }
    return 0;
}
