/*
 * Picks the reader for a Guitar Pro file from its leading bytes alone. Input that matches none of
 * the tested magics, empty input included, goes to the GP5 reader.
 */
#include "ortle/core/gp/import.hpp"

#include <algorithm>
#include <string_view>

#include "gp/magic.hpp"
#include "ortle/core/gp/gp5.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {
namespace {

using gp_detail::starts_with_magic;

}  // namespace

base::Result<GuitarProScore> read_guitar_pro_score(std::span<const std::uint8_t> bytes) {
    if (starts_with_magic(bytes, "PK")) return read_gp_archive(bytes);
    if (starts_with_magic(bytes, "BCFZ") || starts_with_magic(bytes, "BCFS")) return read_gpx(bytes);
    return read_gp5(bytes);
}

}  // namespace ortle::core
