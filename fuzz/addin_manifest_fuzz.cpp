// Add-in manifests come from any folder the user picks and from every folder in the add-ins
// folder. Reading never crashes; text and bytes read alike; a manifest that reads writes back
// (pretty and compact) to the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "addins/manifest.hpp"
#include "fuzz_check.hpp"

namespace {

bool finite_bounds(const ortle::desktop::AddinManifest& m) {
    for (const auto& p : m.params)
        for (const auto& bound : {p.min, p.max, p.step})
            if (bound && !std::isfinite(*bound)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    using ortle::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto from_text = read_addin_manifest(text);
    auto from_bytes = read_addin_manifest(std::span<const std::uint8_t>(data, size));
    check(from_text.has_value() == from_bytes.has_value());
    if (!from_text) {
        check(from_text.error() == from_bytes.error());
        return 0;
    }
    check(*from_text == *from_bytes);
    if (!finite_bounds(*from_text)) return 0;
    auto pretty = read_addin_manifest(addin_manifest_pretty(*from_text));
    check(pretty.has_value() && *pretty == *from_text);
    auto compact = read_addin_manifest(addin_manifest_compact(*from_text));
    check(compact.has_value() && *compact == *from_text);
    return 0;
}
