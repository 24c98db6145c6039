#include "ortle/core/gp/import.hpp"

#include <algorithm>
#include <string_view>

#include "ortle/core/gp/gp5.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

base::Result<GuitarProScore> read_guitar_pro_score(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "PK")) return read_gp_archive(bytes);
    if (starts_with(bytes, "BCFZ") || starts_with(bytes, "BCFS")) return read_gpx(bytes);
    return read_gp5(bytes);
}

}  // namespace ortle::core
